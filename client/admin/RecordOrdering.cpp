/*
 * Checks and writes the member sort numbers typed in the ordering window. Callers check
 * MemberSortIdRefusal first. SaveMemberSortIds then updates each row inside one TTransaction and
 * throws before the commit at the first row that no longer matches.
 */
#include "client/admin/RecordOrdering.h"

#include "client/records/RecordConflict.h"
#include "common/database/SqlExec.h"

QString MemberSortIdRefusal(const QList<TMemberSortId>& rows)
{
    for (const TMemberSortId& r : rows) {
        bool ok = false;
        const int n = r.SortId.trimmed().toInt(&ok);
        // A blank entry is accepted and saved as NULL. "-1" or "1.5" are refused.
        if (!r.SortId.trimmed().isEmpty() && (!ok || n < 0))
            return QStringLiteral("“%1”的排序号必须是不小于0的整数！").arg(r.Name);
    }
    return {};
}

void SaveMemberSortIds(const QSqlDatabase& db, const QList<TMemberSortId>& rows)
{
    TTransaction tx(db);
    for (const TMemberSortId& r : rows) {
        const QString text = r.SortId.trimmed();
        QSqlQuery q = ExecSql(db, QStringLiteral("UPDATE A01 SET SORTID = ? WHERE A0000 = ? AND A0160 = ?"),
                              {text.isEmpty() ? QVariant() : QVariant(text.toInt()), r.Key, r.OrgCode});
        if (q.numRowsAffected() != 1)
            throw ERecordConflict(
                QStringLiteral("“%1”已不在原党组织中，排序号没有保存，请重新打开排序窗口！").arg(r.Name));
    }
    tx.commit();
}
