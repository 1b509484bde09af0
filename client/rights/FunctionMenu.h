#pragma once
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

// One entry of a management window's menu, as the function table and the
// user's rights make it.
struct TFunctionMenuEntry {
    int Id = 0;
    QString Title; // "-" for a separator
    QString Caption; // " " + Title + " " + Location (or " " + Title + " ")
    QString ParentId;
    bool HasAction = false; // the user may run it (separators never have one)
    bool MenuVisible = true;
    bool isSeparator() const { return Title == QLatin1String("-"); }
    QList<TFunctionMenuEntry> Children;
};

// The menu tree below the top function number for the menu group flag:
// functions the user may not use disappear, separators stay, and a function
// whose MenuVisible is not 1 keeps its action but gets no menu item (it is
// listed in hiddenActions).
struct TFunctionMenu {
    QList<TFunctionMenuEntry> TopLevel;
    QList<TFunctionMenuEntry> HiddenActions;
};
TFunctionMenu LoadFunctionMenu(const QSqlDatabase& db, const QString& topNumber, int flag, const QSet<int>& rights);

// The answer of a function whose window is not available yet.
QString FunctionNotAvailable(const QString& caption);
