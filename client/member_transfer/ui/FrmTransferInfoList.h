#pragma once
// The transfer list: four tabs of transfer records with check boxes (out
// requests to approve, transfers to receive, refused ones, done ones) and
// the buttons of each tab. The result is whether a record was approved or
// received.

#include "client/member_transfer/TransferList.h"
#include "client/shell/ui/FmBasicForm.h"

#include <QSqlDatabase>

#include <functional>

class QTabWidget;
class QTableWidget;

// The network receive that "同意接收" opens (the receive wizard placing the
// accepted persons); true when it placed them.
bool OpenNetworkReceive(QSqlDatabase db, QWidget* owner);

class TfrmTransferInfoList : public TFmBasicForm {
    Q_OBJECT
public:
    explicit TfrmTransferInfoList(QSqlDatabase db, QWidget* parent = nullptr);

    // Refuses users of branch-level organizations ("没有权限使用此项功能！");
    // otherwise shows the list modally. True when a record was approved or
    // received.
    static bool Execute(QSqlDatabase db, QWidget* owner);

    QTableWidget* Table(TTransferTab tab) const;
    // Re-reads the tab's records (as opening the tab does).
    void LoadTab(TTransferTab tab);
    bool Changed() const { return m_changed; }

private:
    QWidget* buildTab(TTransferTab tab, const QString& caption, const QList<QPair<QString, QString>>& buttons);
    // The checked rows of the tab (all rows when all is true).
    QList<int> takenRows(TTransferTab tab, bool all) const;
    QList<TTransferEntry> entries(TTransferTab tab, const QList<int>& rows) const;
    void approveOut();
    void refuseOut();
    void acceptIn();
    void refuseIn();
    void removeRows(TTransferTab tab, bool all);
    void confirmRows(TTransferTab tab);
    bool run(const std::function<void()>& work);

    QSqlDatabase m_db;
    QTabWidget* m_tabs;
    QList<QTableWidget*> m_tables;
    QList<QList<TTransferRow>> m_rows;
    bool m_changed = false;
};
