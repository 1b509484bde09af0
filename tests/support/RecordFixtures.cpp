/*
 * Seeds organization rows in D01 and person rows in A01 with bound values through ExecSql, and
 * reads one column back as text, so tests can set up records and then check what the code under
 * test wrote.
 */
#include "tests/support/RecordFixtures.h"

#include "common/database/SqlExec.h"

QStringList QueryColumn(const QSqlDatabase& db, const QString& sql, const QVariantList& binds)
{
    QSqlQuery q = ExecSql(db, sql, binds);
    QStringList values;
    while (q.next())
        values << q.value(0).toString();
    return values;
}

void AddOrganization(const QSqlDatabase& db, const QString& code, const QString& parent, QString name,
                     const QString& category)
{
    // The check is isNull rather than isEmpty, so only a name left at its default gets the prefix
    // plus code; an explicitly empty name is stored empty.
    if (name.isNull())
        name = QStringLiteral("组织") + code;
    ExecSql(db, QStringLiteral("INSERT INTO D01 (D0107, D0127, D0101, D0121) VALUES (?, ?, ?, ?)"),
            {code, TextValue(parent), name, category});
}

void AddPerson(const QSqlDatabase& db, const QString& key, const QString& org, const QString& category)
{
    // The key is both A0000 and the name's suffix.
    ExecSql(db, QStringLiteral("INSERT INTO A01 (A0000, A0101, A0159, A0160) VALUES (?, ?, ?, ?)"),
            {key, QStringLiteral("人员") + key, category, org});
}
