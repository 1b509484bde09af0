#pragma once
// The log viewer "查看系统日志": entries of a span of days and one user or
// all, their export, and clearing the log (offered to the system user only).

#include "client/shell/User.h"

#include <QDialog>
#include <QSqlDatabase>

class QComboBox;
class QDateEdit;
class QPushButton;
class QTableWidget;

class TfmLogView : public QDialog {
    Q_OBJECT
public:
    TfmLogView(QSqlDatabase db, TUser user, QWidget* parent = nullptr);

    QDateEdit* dtpBegin = nullptr;
    QDateEdit* dtpEnd = nullptr;
    QComboBox* cbbUser = nullptr;
    QPushButton* btnQuery = nullptr;
    QTableWidget* grdLog = nullptr;
    QPushButton* btnExport = nullptr;
    QPushButton* btnClear = nullptr;
    QPushButton* btnClose = nullptr;

public slots:
    void Query();
    void ExportToFile(const QString& path);
    void Clear();

private:
    QSqlDatabase m_db;
    TUser m_user;
};
