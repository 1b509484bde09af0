#pragma once
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

// One button of a management window's toolbar: the function it runs, where it
// stands, and whether the user may use it.
struct TToolbarButton {
    int FunId = 0;
    int BarId = 0;
    QString Caption;
    QString PicName;
    bool MenuVisible = true;
    bool Allowed = false;
};

// The toolbar buttons of a window (T_TOOLBAR rows named by the window's class
// name), in bar and sort order, each marked with the user's right to its
// function. Buttons hidden by their row are left out.
QList<TToolbarButton> LoadToolbarButtons(const QSqlDatabase& db, const QString& formName, const QSet<int>& rights);
