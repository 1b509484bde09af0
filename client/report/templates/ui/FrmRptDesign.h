#pragma once
// The report-design window ("报表设计"): its menu opens the measure manager,
// the report and sub-table list, the print and export dialogs and the help
// page. InstallReportDesign makes the launcher's report-design command open it.

#include "client/shell/ui/FmBasicForm.h"

#include <QSqlDatabase>

class QMenuBar;

class TFrmRptDesign : public TFmBasicForm {
    Q_OBJECT
public:
    explicit TFrmRptDesign(QWidget* parent, QSqlDatabase db = QSqlDatabase::database(QStringLiteral("ADOConParty")));
    // The menu item with that text ("设计报表模板", ...), for the launcher and tests.
    QAction* MenuAction(const QString& text) const;
    // The help page shipped with the program.
    static QString HelpPage();

private:
    void showHelp();

    QSqlDatabase m_db;
    QMenuBar* m_menu;
};

void InstallReportDesign();
