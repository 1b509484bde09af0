#pragma once
// "关于" and "技术支持": one window for every manager, the maintenance
// console and the report designer. It shows this installation's own data
// (program version, installation kind, database and its schema state) and,
// for support, the contact configured in statistics.ini.

#include "client/shell/ui/FmBasicForm.h"

#include <QSqlDatabase>

class QLabel;

class TFmAbout : public TFmBasicForm {
    Q_OBJECT
public:
    enum class TPage { About, Support };
    TFmAbout(TPage page, const QSqlDatabase& db, QWidget* parent = nullptr);

    QLabel* LblTitle;
    QLabel* LblInfo; // the lines shown, one a line
    QPushButton* BtnClose;
};

// Shows the window modally for the session's installation kind.
void ShowAboutWindow(QWidget* owner, const QSqlDatabase& db);
void ShowSupportWindow(QWidget* owner, const QSqlDatabase& db);
