/*
 * Builds a window's menu bar, toolbar and buttons from the function table filtered by the current
 * user's rights. makeAction creates one QAction per function and records it in a hash by function
 * id; addEntries walks nested entries recursively. The toolbar and buttons reuse those same
 * actions, and BindFunctionAction wraps each trigger in a fresh right check, which
 * BuildDispatchedFunctionMenu applies to every action.
 */
#include "client/rights/ui/FunctionMenuBar.h"

#include "client/rights/RightManager.h"
#include "client/rights/ToolbarButtons.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/ui/MessageBoxes.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolBar>

namespace {

QAction* makeAction(QWidget* window, const TFunctionMenuEntry& e, QHash<int, QAction*>& actions)
{
    // Parenting to the window ties the action's lifetime to it; a repeated Id replaces the earlier
    // hash entry.
    auto* action = new QAction(e.Caption, window);
    action->setObjectName(QStringLiteral("Action%1").arg(e.Id));
    action->setData(e.ParentId);
    actions.insert(e.Id, action);
    return action;
}

void addEntries(QWidget* window, QMenu* menu, const QList<TFunctionMenuEntry>& entries, QHash<int, QAction*>& actions)
{
    for (const TFunctionMenuEntry& e : entries) {
        if (e.isSeparator()) {
            menu->addSeparator();
            continue;
        }
        // An entry with children becomes a submenu; its own action, if any, goes only into the
        // hash, reachable through toolbar or buttons.
        if (!e.Children.isEmpty()) {
            QMenu* sub = menu->addMenu(e.HasAction ? e.Caption : e.Title);
            sub->setObjectName(QStringLiteral("Menu%1").arg(e.Id));
            if (e.HasAction)
                makeAction(window, e, actions);
            addEntries(window, sub, e.Children, actions);
            continue;
        }
        // A leaf without an action is left out entirely.
        if (e.HasAction)
            menu->addAction(makeAction(window, e, actions));
    }
}

} // namespace

bool CurrentUserHasFunction(const QSqlDatabase& db, int functionId)
{
    return TRightDBManager(db).FunctionRights(SystemInfo().CurrentUser).contains(functionId);
}

QHash<int, QAction*> BuildFunctionMenu(QWidget* window, const QString& topNumber, QMenuBar* mainMenu, int flag,
                                       const QSqlDatabase& db)
{
    const QSet<int> rights = TRightDBManager(db).FunctionRights(SystemInfo().CurrentUser);
    const TFunctionMenu menu = LoadFunctionMenu(db, topNumber, flag, rights);
    QHash<int, QAction*> actions;
    for (const TFunctionMenuEntry& e : menu.TopLevel) {
        if (e.isSeparator())
            continue;
        // A top-level leaf goes straight onto the menu bar as an action.
        if (e.Children.isEmpty()) {
            if (e.HasAction)
                mainMenu->addAction(makeAction(window, e, actions));
            continue;
        }
        QMenu* top = mainMenu->addMenu(e.HasAction ? e.Caption.trimmed() : e.Title);
        top->setObjectName(QStringLiteral("Menu%1").arg(e.Id));
        if (e.HasAction)
            makeAction(window, e, actions);
        addEntries(window, top, e.Children, actions);
    }
    // Hidden actions appear in no menu but are in the hash for toolbars and buttons.
    for (const TFunctionMenuEntry& e : menu.HiddenActions)
        makeAction(window, e, actions);
    return actions;
}

void BuildFunctionToolbar(QToolBar* toolbar, const QString& formName, const QHash<int, QAction*>& actions,
                          const QSqlDatabase& db)
{
    const QSet<int> rights = TRightDBManager(db).FunctionRights(SystemInfo().CurrentUser);
    // -1 means no button was added yet, so no separator precedes the first; bar ids 1, 1, 2 give A
    // B | C.
    int bar = -1;
    for (const TToolbarButton& b : LoadToolbarButtons(db, formName, rights)) {
        QAction* action = actions.value(b.FunId);
        // Skipped buttons leave bar unchanged, so separators only fall between buttons actually
        // shown.
        if (!b.Allowed || !action)
            continue;
        if (bar != -1 && b.BarId != bar)
            toolbar->addSeparator();
        bar = b.BarId;
        toolbar->addAction(action);
        if (!b.Caption.isEmpty())
            toolbar->widgetForAction(action)->setToolTip(b.Caption);
    }
}

void BindFunctionAction(QAction* action, int functionId, const QSqlDatabase& db, std::function<void()> run)
{
    // The right is read from the database at each trigger; the connection lives with the action.
    QObject::connect(action, &QAction::triggered, action, [functionId, db, run = std::move(run)]() {
        if (!CurrentUserHasFunction(db, functionId)) {
            ShowInfo(nullptr, QStringLiteral("您没有使用此功能的权限！"));
            return;
        }
        run();
    });
}

QHash<int, QAction*> BuildDispatchedFunctionMenu(QWidget* window, const QString& topNumber, QMenuBar* mainMenu,
                                                 int flag, const QSqlDatabase& db, std::function<void(int)> dispatch)
{
    const QHash<int, QAction*> actions = BuildFunctionMenu(window, topNumber, mainMenu, flag, db);
    for (auto it = actions.begin(); it != actions.end(); ++it) {
        const int id = it.key();
        BindFunctionAction(it.value(), id, db, [dispatch, id] { dispatch(id); });
    }
    return actions;
}

void BindButtonToFunction(QPushButton* button, const QHash<int, QAction*>& actions, int functionId)
{
    QAction* action = actions.value(functionId);
    // A missing action (no right or no entry) leaves the button disabled and unconnected.
    button->setEnabled(action != nullptr);
    if (action)
        QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
}
