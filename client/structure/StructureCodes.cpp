/*
 * Checks the codes that name sets, code tables and items before they are used as table or column
 * names. Each check trims the code, requires a valid identifier, upper-cases it and rejects
 * PostgreSQL reserved words. A failure throws EConvertError with a message naming the kind of
 * code. Item codes must also not be ROW_ID and must begin with their set's checked code. Every
 * check returns the upper-cased code.
 */
#include "client/structure/StructureCodes.h"

#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include <QSet>

namespace {
// Words PostgreSQL reserves (also as function or type names) and that
// therefore cannot name a table or column unquoted.
const QSet<QString>& reservedWords()
{
    // Built on the first call. The entries are upper-case, and callers upper-case a word before
    // testing it.
    static const QSet<QString> words{"ALL",
                                     "ANALYSE",
                                     "ANALYZE",
                                     "AND",
                                     "ANY",
                                     "ARRAY",
                                     "AS",
                                     "ASC",
                                     "ASYMMETRIC",
                                     "AUTHORIZATION",
                                     "BINARY",
                                     "BOTH",
                                     "CASE",
                                     "CAST",
                                     "CHECK",
                                     "COLLATE",
                                     "COLLATION",
                                     "COLUMN",
                                     "CONCURRENTLY",
                                     "CONSTRAINT",
                                     "CREATE",
                                     "CROSS",
                                     "CURRENT_CATALOG",
                                     "CURRENT_DATE",
                                     "CURRENT_ROLE",
                                     "CURRENT_SCHEMA",
                                     "CURRENT_TIME",
                                     "CURRENT_TIMESTAMP",
                                     "CURRENT_USER",
                                     "DEFAULT",
                                     "DEFERRABLE",
                                     "DESC",
                                     "DISTINCT",
                                     "DO",
                                     "ELSE",
                                     "END",
                                     "EXCEPT",
                                     "FALSE",
                                     "FETCH",
                                     "FOR",
                                     "FOREIGN",
                                     "FREEZE",
                                     "FROM",
                                     "FULL",
                                     "GRANT",
                                     "GROUP",
                                     "HAVING",
                                     "ILIKE",
                                     "IN",
                                     "INITIALLY",
                                     "INNER",
                                     "INTERSECT",
                                     "INTO",
                                     "IS",
                                     "ISNULL",
                                     "JOIN",
                                     "LATERAL",
                                     "LEADING",
                                     "LEFT",
                                     "LIKE",
                                     "LIMIT",
                                     "LOCALTIME",
                                     "LOCALTIMESTAMP",
                                     "NATURAL",
                                     "NOT",
                                     "NOTNULL",
                                     "NULL",
                                     "OFFSET",
                                     "ON",
                                     "ONLY",
                                     "OR",
                                     "ORDER",
                                     "OUTER",
                                     "OVERLAPS",
                                     "PLACING",
                                     "PRIMARY",
                                     "REFERENCES",
                                     "RETURNING",
                                     "RIGHT",
                                     "SELECT",
                                     "SESSION_USER",
                                     "SIMILAR",
                                     "SOME",
                                     "SYMMETRIC",
                                     "SYSTEM_USER",
                                     "TABLE",
                                     "TABLESAMPLE",
                                     "THEN",
                                     "TO",
                                     "TRAILING",
                                     "TRUE",
                                     "UNION",
                                     "UNIQUE",
                                     "USER",
                                     "USING",
                                     "VARIADIC",
                                     "VERBOSE",
                                     "WHEN",
                                     "WHERE",
                                     "WINDOW",
                                     "WITH"};
    return words;
}

QString checkedCode(const QString& code, const QString& what)
{
    // The code is trimmed before the identifier test, so " a01 " passes and is returned as A01;
    // the message shows the trimmed form.
    const QString trimmed = code.trimmed();
    // The rule itself comes from IsValidIdentifier; the message names the kind of code and the
    // code as entered.
    if (!IsValidIdentifier(trimmed))
        throw EConvertError(
            QStringLiteral("%1“%2”无效：必须以字母开头，只能含字母、数字和下划线，最多30个字符。").arg(what, trimmed));
    // Upper-cased before the reserved-word test, so "select" is rejected just like "SELECT".
    const QString upper = trimmed.toUpper();
    if (IsSqlReservedWord(upper))
        throw EConvertError(QStringLiteral("%1“%2”是数据库保留字，不能使用。").arg(what, upper));
    return upper;
}
} // namespace

// Trims and upper-cases the word itself, so callers may pass any case or padding.
bool IsSqlReservedWord(const QString& word) { return reservedWords().contains(word.trimmed().toUpper()); }

QString CheckedSetCode(const QString& code) { return checkedCode(code, QStringLiteral("信息集代码")); }

QString CheckedCodeTableCode(const QString& code) { return checkedCode(code, QStringLiteral("代码集编号")); }

// For example, set "a01" with item "a0101" returns A0101, while item "B0101" fails the prefix
// test. With set "ROW", item "ROW_ID" would pass the prefix test but is rejected first.
QString CheckedItemCode(const QString& setCode, const QString& itemCode)
{
    // The set code is checked first, so an invalid set code is reported before any problem with
    // the item.
    const QString set = CheckedSetCode(setCode);
    const QString item = checkedCode(itemCode, QStringLiteral("信息项代码"));
    // This comparison is on the upper-cased code, so "row_id" is rejected too.
    if (item == QLatin1String("ROW_ID"))
        throw EConvertError(QStringLiteral("信息项代码“ROW_ID”由系统使用，不能使用。"));
    // Only a prefix is required, so an item code equal to its set code, for example A01 under A01,
    // passes this test.
    if (!item.startsWith(set))
        throw EConvertError(QStringLiteral("信息项代码“%1”必须以所属信息集代码“%2”开头。").arg(item, set));
    return item;
}
