#include "client/rights/ToolbarButtons.h"

#include "common/database/SqlExec.h"

QList<TToolbarButton> LoadToolbarButtons(const QSqlDatabase& db, const QString& formName, const QSet<int>& rights)
{
    // The rights come from the rights manager (user, role and grants for
    // every user together), so the per-user rights row is not joined here.
    QSqlQuery q =
        ExecSql(db,
                QStringLiteral("SELECT A.FUNID, A.BARID, A.CAPTION, A.PICNAME, C.MENUVISIBLE FROM T_TOOLBAR A "
                               "LEFT JOIN T_FUNCTION C ON (C.ID = A.FUNID) "
                               "WHERE A.FORMNAME = ? AND A.TOOLBTNVISIBLE > 0 "
                               "ORDER BY A.BARID, A.SORT"),
                {formName});
    QList<TToolbarButton> buttons;
    while (q.next()) {
        TToolbarButton b;
        b.FunId = q.value(0).toInt();
        b.BarId = q.value(1).toInt();
        b.Caption = q.value(2).toString().trimmed();
        b.PicName = q.value(3).toString().trimmed();
        b.MenuVisible = q.value(4).toInt() == 1;
        b.Allowed = rights.contains(b.FunId);
        buttons << b;
    }
    return buttons;
}
