/*
 * Tells whether a session is under the database's row security for a public table, and routes
 * writes on that answer. UnderRowRules is the base test. CodeInOwnScope and SeesEveryOrganization
 * answer true at once when D01 is not under the rules. MovePersonToOrganization writes A01 itself
 * only when it may, and otherwise calls the server function.
 */
#include "client/records/RowScope.h"

#include "common/database/SqlExec.h"

bool UnderRowRules(const QSqlDatabase& db, const QString& table)
{
    // to_regclass gives NULL for an unknown table, and coalesce turns the NULL answer into false.
    // The name is lower-cased, so "A01" is looked up as "public.a01".
    return QueryValue(db, QStringLiteral("SELECT coalesce(row_security_active(to_regclass(?)), false)"),
                      {QStringLiteral("public.") + table.toLower()})
        .toBool();
}

bool CodeInOwnScope(const QSqlDatabase& db, const QString& code)
{
    if (!UnderRowRules(db, QStringLiteral("D01")))
        return true;
    return QueryValue(db, QStringLiteral("SELECT public.varnel_code_in_scope(?)"), {code}).toBool();
}

void MovePersonToOrganization(const QSqlDatabase& db, const QString& person, const QString& destination,
                              const QString& category)
{
    if (!UnderRowRules(db, QStringLiteral("A01")) || CodeInOwnScope(db, destination)) {
        // Only a null category keeps the stored one. An empty but non-null string is written as
        // given.
        if (category.isNull())
            ExecSql(db, QStringLiteral("UPDATE A01 SET A0160 = ? WHERE A0000 = ?"), {destination, person});
        else
            ExecSql(db, QStringLiteral("UPDATE A01 SET A0160 = ?, A0159 = ? WHERE A0000 = ?"),
                    {destination, category, person});
        return;
    }
    ExecSql(db, QStringLiteral("SELECT public.varnel_move_person_out(?, ?, ?)"),
            {person, destination, category.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(category)});
}

bool SeesEveryOrganization(const QSqlDatabase& db)
{
    if (!UnderRowRules(db, QStringLiteral("D01")))
        return true;
    return QueryValue(db,
                      QStringLiteral("SELECT EXISTS (SELECT 1 FROM public.SYS_LOGIN_ROLE r JOIN public.SYS_OPERATE o "
                                     "ON o.USERID = r.USERID WHERE r.ROLENAME = current_user AND o.ISSYSTEM = 1)"))
        .toBool();
}
