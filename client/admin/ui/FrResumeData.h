#pragma once
// "信息恢复": replaces the database with a backup file chosen in "浏 览".

#include "client/shell/ui/FmBasicForm.h"

#include <QSqlDatabase>

class QLineEdit;
class QPushButton;

class TFrResumeData : public TFmBasicForm {
    Q_OBJECT
public:
    explicit TFrResumeData(const QSqlDatabase& db, QWidget* parent = nullptr);

    QLineEdit* edtFile;
    QPushButton* btnBrowse;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    void ChooseFile(const QString& path);

private:
    void browse();
    void restore();

    QSqlDatabase m_db;
};
