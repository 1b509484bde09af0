#pragma once
// Sending a data package to the superior through the forwarding queue, and
// the list of the data the synchronisation service has received.

#include "client/queue/QueueRequests.h"

#include <QDialog>
#include <QSqlDatabase>

#include <memory>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTimer;

// "数据发送" of a network installation.
class TfrmDataSend : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDataSend(QWidget* parent = nullptr);
    ~TfrmDataSend() override;
    // Takes a package as "浏  览" does; false (with the message shown) when
    // it is not an information report package.
    bool ChoosePackage(const QString& path);

    QLineEdit* edtAddress;
    QLineEdit* edtFile;
    QLabel* lblWarning;
    QProgressBar* progress;
    QLabel* lblProgress;
    QPushButton* btnBrowse;
    QPushButton* btnClear;
    QPushButton* btnSend;
    QPushButton* btnQueueSettings; // opens "消息队列设置"

protected:
    void done(int result) override;

private:
    void browse();
    void send();
    QString m_path; // absolute
};

// "数据网络传输": what the synchronisation service received, per
// organization; receivable rows are sent back to it for storing.
class TfrmReceiveDataInfoManager : public QDialog {
    Q_OBJECT
public:
    // Polls the reply queue every this many milliseconds while loading.
    static constexpr int kPollInterval = 50;

    explicit TfrmReceiveDataInfoManager(QSqlDatabase db, QWidget* parent = nullptr);
    ~TfrmReceiveDataInfoManager() override;
    // Asks the service for its list; the rows come when it answers.
    void Reload();
    bool Loading() const;
    const QList<TReceiveDataInfo>& Records() const { return m_records; }

    QTableWidget* grid;
    QLabel* lblSummary;
    QLabel* lblBusy;
    QPushButton* btnCheckAll;
    QPushButton* btnImport;
    QPushButton* btnReload;
    QPushButton* btnClose;

signals:
    // The load ended: with rows, or stopped (busy, failure).
    void LoadFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void poll();
    void stopLoading(const QString& busyText);
    void fill();
    void checkAll();
    void import();
    void history(int row);

    QSqlDatabase m_db;
    QTimer* m_timer;
    std::unique_ptr<TReceivedListRequest> m_request;
    QList<TReceiveDataInfo> m_records;
    bool m_loadedOnce = false;
};
