#pragma once
#include "client/rights/FunctionMenu.h"

#include <QHash>

#include <functional>

class QAction;
class QMenuBar;
class QPushButton;
class QToolBar;
class QWidget;

// Builds a management window's menu bar from the function table and the
// current user's rights. Each action is named "Action" + function number and
// menu items "Menu" + number, so windows bind their commands by name.
// Returns the actions by function number (hidden ones included).
QHash<int, QAction*> BuildFunctionMenu(QWidget* window, const QString& topNumber, QMenuBar* mainMenu, int flag,
                                       const QSqlDatabase& db);

// Fills a management window's toolbar with the buttons stored for its class
// name. Each button is the menu's own action for that function (so it runs
// and checks rights the same way); functions the user may not use get no
// button, and a new bar number starts after a separator.
void BuildFunctionToolbar(QToolBar* toolbar, const QString& formName, const QHash<int, QAction*>& actions,
                          const QSqlDatabase& db);

// Binds a function's action to what it does, checking the current user's
// right again each time it runs: a user without it gets a message and
// nothing happens, whatever path triggered the action.
void BindFunctionAction(QAction* action, int functionId, const QSqlDatabase& db, std::function<void()> run);

// BuildFunctionMenu with every action bound (BindFunctionAction) to the
// window's dispatcher, which gets the function number.
QHash<int, QAction*> BuildDispatchedFunctionMenu(QWidget* window, const QString& topNumber, QMenuBar* mainMenu,
                                                 int flag, const QSqlDatabase& db, std::function<void(int)> dispatch);

// A window's button that runs a function: enabled only when the user has
// the function's action, and then a click triggers it.
void BindButtonToFunction(QPushButton* button, const QHash<int, QAction*>& actions, int functionId);

// Whether the current session's user may use the function now.
bool CurrentUserHasFunction(const QSqlDatabase& db, int functionId);
