#pragma once
// "信息备份": where the backup of the whole database is written. The file
// name starts from the organization and the time; "浏 览" chooses another.

#include "client/shell/ui/FmBasicForm.h"

#include <QSqlDatabase>

class QLineEdit;
class QPushButton;

class TFmBackupData : public TFmBasicForm {
    Q_OBJECT
public:
    TFmBackupData(const QSqlDatabase& db, const QString& orgName, QWidget* parent = nullptr);

    QLineEdit* edtFileName;
    QLineEdit* edtPath;
    QPushButton* btnBrowse;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    // The file chosen in "浏 览": ".bf" is appended when missing.
    void ChooseFile(const QString& path);

private:
    void browse();
    void backUp();

    QSqlDatabase m_db;
};
