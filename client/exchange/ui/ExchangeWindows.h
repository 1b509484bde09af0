#pragma once
// The windows of information export and import, sending packages to the
// superior's receiver, the receiver port, the received-file list and the
// history of one organization's packages.

#include "client/exchange/InfoExchange.h"
#include "client/exchange/ReceivedFiles.h"

#include <QDialog>
#include <QSqlDatabase>

class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTreeWidget;
class TOpenStructure;

// What the export dialog is opened for. Report writes a backup on a
// network client.
enum class TExportMode { Return = 1, WholeOrgTransfer = 2, Report = 3 };

// The export dialog.
class TfmExportInfo : public QDialog {
    Q_OBJECT
public:
    TfmExportInfo(QSqlDatabase db, TOpenStructure& structure, TExportMode mode, const QString& orgCode,
                  const QString& orgName, QWidget* parent = nullptr);
    // True once a package was written.
    bool Executed() const { return m_executed; }
    TExportKind Kind() const { return m_kind; }

    QLineEdit* edOrg;
    QLineEdit* edPath;
    QPushButton* btnBrowse;
    QPushButton* btnOk;
    QPushButton* btnCancel;

private:
    void browse();
    void runExport();

    QSqlDatabase m_db;
    TOpenStructure& m_structure;
    TExportKind m_kind;
    QString m_orgCode;
    QString m_orgName;
    QString m_folder;
    bool m_executed = false;
};

// The import dialog: receive, a whole organization received under
// targetCode, or restore; optionally with the package already chosen.
class TfrmImport : public QDialog {
    Q_OBJECT
public:
    TfrmImport(QSqlDatabase db, TOpenStructure& structure, TImportMode mode, const QString& targetCode,
               const QString& packagePath = {}, QWidget* parent = nullptr);
    // True when the import ran and committed.
    bool Succeeded() const { return m_succeeded; }
    // Takes the package as if chosen with "浏  览".
    void ChoosePackage(const QString& path);
    // The received-list row the package came from: the import marks it
    // imported in its own transaction.
    void SetReceivedRow(qint64 id) { m_receivedId = id; }

    QLineEdit* edPath;
    QTreeWidget* lvInfo;
    QPushButton* btnBrowse;
    QPushButton* btnOk;
    QPushButton* btnCancel;

private:
    void runImport();

    QSqlDatabase m_db;
    TOpenStructure& m_structure;
    TImportMode m_mode;
    qint64 m_receivedId = 0;
    QString m_targetCode;
    QString m_folder;
    bool m_succeeded = false;
};

// Sending packages to the superior's receiver over TCP.
class TFrmClient : public QDialog {
    Q_OBJECT
public:
    explicit TFrmClient(QSqlDatabase db, QWidget* parent = nullptr);

    QLineEdit* edAddress;
    QLineEdit* edPort;
    QLineEdit* edInfoPath;
    QLineEdit* edReportPath;
    QPushButton* btnBrowseInfo;
    QPushButton* btnDeleteInfo;
    QPushButton* btnBrowseReport;
    QPushButton* btnDeleteReport;
    QPushButton* btnSend;

private:
    // The refusal of a chosen package, or empty.
    static QString infoRefusal(const QString& path);
    static QString reportRefusal(const QString& path);
    void send();

    QSqlDatabase m_db;
};

// The port this installation's receiver listens on.
class TFrmServerSet : public QDialog {
    Q_OBJECT
public:
    explicit TFrmServerSet(QSqlDatabase db, QWidget* parent = nullptr);
    QLineEdit* edPort;
    QPushButton* btnOk;

private:
    void save();
    QSqlDatabase m_db;
};

// The packages the receiver took in, with import and clear.
class TDisplayDataReceiveInfoList : public QDialog {
    Q_OBJECT
public:
    TDisplayDataReceiveInfoList(QSqlDatabase db, TOpenStructure& structure, QWidget* parent = nullptr);
    void Reload();

    QRadioButton* rbAll;
    QRadioButton* rbNotImported;
    QRadioButton* rbImported;
    QTableWidget* grid;
    QPushButton* btnReceive;
    QPushButton* btnClear;
    QPushButton* btnHistory;
    QPushButton* btnClose;

private:
    const TReceivedFile* current() const;
    void receive();
    void clear();
    void history();

    QSqlDatabase m_db;
    TOpenStructure& m_structure;
    QList<TReceivedFile> m_rows;
};

namespace ReceiveHistoryMessages {
inline const QString NoQueue = QStringLiteral(
    "本机没有设置消息队列，无法向数据同步服务发送删除请求，数据包未删除！"
    "请在 statistics.ini 的 MessageQueue 节中设置消息队列；本机网络接收的文件请在“网络接收文件列表”中清除。");
inline const QString ServiceDown = QStringLiteral("数据同步服务尚未启动，无法删除数据包！请检查数据同步服务是否启动！");
} // namespace ReceiveHistoryMessages

// One organization's received packages; every row but the newest imported
// one can be removed: "删  除" sends the synchronisation service the delete
// request of the checked packages through its queue and takes them off the
// list (the caller then reloads).
class TfrmReceiveDataHistoryInfoList : public QDialog {
    Q_OBJECT
public:
    TfrmReceiveDataHistoryInfoList(QSqlDatabase db, const QString& orgCode, QWidget* parent = nullptr);
    bool Changed() const { return m_changed; }

    QTableWidget* grid;
    QPushButton* btnCheckAll;
    QPushButton* btnDelete;

private:
    void reload();
    void checkAll();
    void deleteChecked();

    QSqlDatabase m_db;
    QString m_orgCode;
    QList<TReceivedFile> m_rows;
    bool m_changed = false;
};

// Opens the export for the current user's organization (or the one given)
// and the import; true when a package was written or imported.
bool OpenInfoExport(QSqlDatabase db, TOpenStructure& structure, TExportMode mode, QWidget* owner,
                    const QString& orgCode = {}, const QString& orgName = {});
bool OpenInfoImport(QSqlDatabase db, TOpenStructure& structure, TImportMode mode, const QString& targetCode,
                    QWidget* owner);
