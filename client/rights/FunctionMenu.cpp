/*
 * Reads the visible functions of one menu group below a top number in a single query, groups them
 * by parent number, then builds the menu tree recursively. Functions the user has no right to drop
 * out with their subtrees, and functions with MenuVisible off are set apart as hidden actions.
 */
#include "client/rights/FunctionMenu.h"

#include "common/database/SqlExec.h"

#include <QHash>

namespace {

struct Row {
    int id;
    QString title;
    bool menuVisible;
    QString parentId;
    QString location;
    bool locationNull;
};

void buildLevel(const QString& parent, const QHash<QString, QList<Row>>& byParent, const QSet<int>& rights,
                QList<TFunctionMenuEntry>& out, QList<TFunctionMenuEntry>& hidden, int depth)
{
    if (depth > 16) // a function numbered as its own ancestor must not loop
        return;
    // Rows arrive in Sort, ID order, so children keep it; a child is found only when its ParentID
    // equals the parent's id as decimal text.
    for (const Row& r : byParent.value(parent)) {
        TFunctionMenuEntry e;
        e.Id = r.id;
        e.Title = r.title;
        e.ParentId = r.parentId;
        e.MenuVisible = r.menuVisible;
        const bool separator = e.isSeparator();
        // A function without the right is skipped with all its children; a separator stays without
        // it but never gets an action or caption. E.g. title "Print" with location "F1" gets the
        // caption " Print F1 ".
        if (rights.contains(r.id)) {
            if (!separator) {
                e.HasAction = true;
                e.Caption = QLatin1Char(' ') + r.title + QLatin1Char(' ') + (r.locationNull ? QString() : r.location);
            }
        } else if (!separator) {
            continue;
        }
        // A hidden entry's children are never visited, and a hidden separator is dropped.
        if (!e.MenuVisible) {
            if (e.HasAction)
                hidden << e;
            continue;
        }
        buildLevel(QString::number(r.id), byParent, rights, e.Children, hidden, depth + 1);
        out << e;
    }
}

} // namespace

TFunctionMenu LoadFunctionMenu(const QSqlDatabase& db, const QString& topNumber, int flag, const QSet<int>& rights)
{
    QSqlQuery q = ExecSql(
        db,
        QStringLiteral(" SELECT A.ID, A.Title, A.MenuVisible, A.ParentID, A.Location FROM T_Function A "
                       " WHERE A.ParentID LIKE ? || '%' AND A.Visible = 1 AND A.Flag = ? ORDER BY A.Sort, A.ID"),
        {topNumber, flag});
    QHash<QString, QList<Row>> byParent;
    while (q.next()) {
        Row r{q.value(0).toInt(),
              q.value(1).toString().trimmed(),
              q.value(2).toInt() == 1,
              q.value(3).toString().trimmed(),
              q.value(4).toString().trimmed(),
              q.value(4).isNull()};
        byParent[r.parentId] << r;
    }
    TFunctionMenu menu;
    buildLevel(topNumber, byParent, rights, menu.TopLevel, menu.HiddenActions, 0);
    return menu;
}

QString FunctionNotAvailable(const QString& caption)
{
    return QStringLiteral("“%1”功能尚未提供。").arg(caption.trimmed());
}
