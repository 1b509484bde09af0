#pragma once
// "系统维护": the client's maintenance console. Its menu is the function
// tree below 24 as far as the user's rights reach, adjusted by the
// installation kind; each entry runs one numbered function.

#include "client/shell/ui/FmBasicForm.h"

#include <QHash>

class QAction;
class QLabel;
class QMenuBar;

class TFmSysAdmin : public TFmBasicForm {
    Q_OBJECT
public:
    explicit TFmSysAdmin(QWidget* parent = nullptr);

    // The menu action of a function; null when the user lacks it.
    QAction* FunctionAction(int id) const { return m_actions.value(id); }
    void Dispatch(int id);

    // The hint line shown while a long operation runs.
    QLabel* LblHint;

private:
    void showHint(const QString& text);
    void hideHint();
    // False, after telling the user, while the statistics program runs.
    bool statisticsProgramClosed(const QString& work);
    void quickTidyUp();
    void fullTidyUp();
    void initialise();

    QMenuBar* m_menu;
    QHash<int, QAction*> m_actions;
};

// Lets the main window's "系统维护" open the console.
void InstallSystemAdministration();
