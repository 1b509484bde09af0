/*
 * Judges a pg_restore list against the database it is to be restored into. databaseObjects reads
 * the catalogs into names of the same "kind schema name" shape as the list's entries.
 * JudgeBackupContents parses each entry into kind, schema and name, then compares. Structure
 * entries need only their schema to exist, and comments and rights are skipped. Data and
 * sequence-value entries of existing objects become DataEntries, and anything unparsed or absent
 * goes to Foreign, which ends sorted and without duplicates.
 */
#include "client/admin/BackupContents.h"

#include "common/database/PgConnection.h"

#include <QRegularExpression>
#include <QSet>

#include <libpq-fe.h>

namespace {

// The kinds of entry a backup of this system's database lists. Longer names
// first, so that "TABLE DATA" is not read as "TABLE".
const QStringList kKinds = {QStringLiteral("SEQUENCE OWNED BY"),
                            QStringLiteral("ROW SECURITY"),
                            QStringLiteral("CHECK CONSTRAINT"),
                            QStringLiteral("FK CONSTRAINT"),
                            QStringLiteral("SEQUENCE SET"),
                            QStringLiteral("TABLE DATA"),
                            QStringLiteral("SEARCHPATH"),
                            QStringLiteral("STDSTRINGS"),
                            QStringLiteral("CONSTRAINT"),
                            QStringLiteral("EXTENSION"),
                            QStringLiteral("PROCEDURE"),
                            QStringLiteral("POLICY"),
                            QStringLiteral("FUNCTION"),
                            QStringLiteral("ENCODING"),
                            QStringLiteral("SEQUENCE"),
                            QStringLiteral("DEFAULT"),
                            QStringLiteral("COMMENT"),
                            QStringLiteral("TRIGGER"),
                            QStringLiteral("INDEX"),
                            QStringLiteral("TABLE"),
                            QStringLiteral("VIEW"),
                            QStringLiteral("RULE"),
                            QStringLiteral("ACL"),
                            QStringLiteral("SCHEMA")};

// The structure of the tables: never restored, the database has its own.
const QSet<QString> kStructure = {QStringLiteral("TABLE"),
                                  QStringLiteral("SEQUENCE"),
                                  QStringLiteral("SEQUENCE OWNED BY"),
                                  QStringLiteral("DEFAULT"),
                                  QStringLiteral("INDEX"),
                                  QStringLiteral("CONSTRAINT"),
                                  QStringLiteral("FK CONSTRAINT"),
                                  QStringLiteral("CHECK CONSTRAINT"),
                                  QStringLiteral("ROW SECURITY"),
                                  QStringLiteral("POLICY")};

// The database's own objects, named as the list names them ("SCHEMA -
// public", "FUNCTION public f", "TRIGGER public a01 t", "EXTENSION -
// plpgsql", "TABLE DATA public a01", "SEQUENCE SET public s").
QSet<QString> databaseObjects(TPgConnection& conn)
{
    // Operators are qualified with pg_catalog so they resolve to the built-in ones whatever the
    // search path holds. The "_RETURN" rule is left out because it is a view's own. Functions
    // appear by name only, so overloads merge into one entry of the set.
    const TPgResult res = conn.execResult(QStringLiteral(R"SQL(
WITH ns AS (
  SELECT n.oid, n.nspname FROM pg_catalog.pg_namespace n
  WHERE n.nspname OPERATOR(pg_catalog.!~~) 'pg\_%' AND n.nspname OPERATOR(pg_catalog.<>) 'information_schema')
SELECT 'SCHEMA - ' OPERATOR(pg_catalog.||) ns.nspname FROM ns
UNION ALL
SELECT CASE p.prokind WHEN 'p' THEN 'PROCEDURE ' ELSE 'FUNCTION ' END OPERATOR(pg_catalog.||) ns.nspname
       OPERATOR(pg_catalog.||) ' ' OPERATOR(pg_catalog.||) p.proname
  FROM pg_catalog.pg_proc p JOIN ns ON ns.oid OPERATOR(pg_catalog.=) p.pronamespace
UNION ALL
SELECT CASE c.relkind WHEN 'r' THEN 'TABLE DATA ' WHEN 'S' THEN 'SEQUENCE SET ' ELSE 'VIEW ' END
       OPERATOR(pg_catalog.||) ns.nspname OPERATOR(pg_catalog.||) ' ' OPERATOR(pg_catalog.||) c.relname
  FROM pg_catalog.pg_class c JOIN ns ON ns.oid OPERATOR(pg_catalog.=) c.relnamespace
  WHERE c.relkind OPERATOR(pg_catalog.=) ANY ('{r,S,v}'::"char"[])
UNION ALL
SELECT 'TRIGGER ' OPERATOR(pg_catalog.||) ns.nspname OPERATOR(pg_catalog.||) ' ' OPERATOR(pg_catalog.||) c.relname
       OPERATOR(pg_catalog.||) ' ' OPERATOR(pg_catalog.||) t.tgname
  FROM pg_catalog.pg_trigger t JOIN pg_catalog.pg_class c ON c.oid OPERATOR(pg_catalog.=) t.tgrelid
  JOIN ns ON ns.oid OPERATOR(pg_catalog.=) c.relnamespace
  WHERE NOT t.tgisinternal
UNION ALL
SELECT 'RULE ' OPERATOR(pg_catalog.||) ns.nspname OPERATOR(pg_catalog.||) ' ' OPERATOR(pg_catalog.||) c.relname
       OPERATOR(pg_catalog.||) ' ' OPERATOR(pg_catalog.||) r.rulename
  FROM pg_catalog.pg_rewrite r JOIN pg_catalog.pg_class c ON c.oid OPERATOR(pg_catalog.=) r.ev_class
  JOIN ns ON ns.oid OPERATOR(pg_catalog.=) c.relnamespace
  WHERE r.rulename OPERATOR(pg_catalog.<>) '_RETURN'
UNION ALL
SELECT 'EXTENSION - ' OPERATOR(pg_catalog.||) x.extname FROM pg_catalog.pg_extension x
)SQL"));
    QSet<QString> names;
    for (int i = 0; i < PQntuples(res.get()); ++i)
        names.insert(QString::fromUtf8(PQgetvalue(res.get(), i, 0)));
    return names;
}

} // namespace

TBackupContents JudgeBackupContents(const QString& listing, TPgConnection& conn)
{
    const QSet<QString> own = databaseObjects(conn);
    // "<id>; <catalog oid> <oid> <kind> <schema> <name> <owner>"
    static const QRegularExpression entryLine(QStringLiteral("^(\\d+); \\d+ \\d+ (.+)$"));
    TBackupContents contents;
    for (const QString& rawLine : listing.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        // Blank lines and the list's ';' comment lines are no entries.
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        const QRegularExpressionMatch m = entryLine.match(line);
        if (!m.hasMatch()) {
            contents.Foreign << line;
            continue;
        }
        const QString rest = m.captured(2);
        QString kind;
        // A kind matches only when followed by a space.
        for (const QString& k : kKinds)
            if (rest.startsWith(k + QLatin1Char(' '))) {
                kind = k;
                break;
            }
        if (kind.isEmpty()) {
            contents.Foreign << rest;
            continue;
        }
        // "TABLE DATA public a01 postgres" gives schema "public" and words [a01, postgres]; the
        // owner is dropped below, leaving name "a01".
        QStringList words = rest.mid(kind.size() + 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString schema = words.value(0);
        words.removeFirst();
        // Entries of the settings carry no owner; every other ends with it.
        const bool setting = kind == QLatin1String("ENCODING") || kind == QLatin1String("STDSTRINGS")
            || kind == QLatin1String("SEARCHPATH");
        if (setting) {
            // A setting is accepted only with "-" as its schema and is never restored.
            if (schema != QLatin1String("-"))
                contents.Foreign << rest;
            continue;
        }
        // An extension's entry carries no owner either.
        if (!words.isEmpty() && !(kind == QLatin1String("EXTENSION") && words.size() == 1))
            words.removeLast();
        QString name = words.join(QLatin1Char(' '));
        if (kind == QLatin1String("COMMENT"))
            continue; // a comment is text, and is not restored either
        if (kind == QLatin1String("ACL"))
            continue; // rights are the installation's own, never restored
        // Only the schema is checked here: "INDEX public a01_pkey owner" passes whenever the
        // database has schema public.
        if (kStructure.contains(kind)) {
            if (!own.contains(QStringLiteral("SCHEMA - ") + schema))
                contents.Foreign << rest;
            continue;
        }
        if (kind == QLatin1String("FUNCTION") || kind == QLatin1String("PROCEDURE"))
            name = name.section(QLatin1Char('('), 0, 0);
        const QString key = kind + QLatin1Char(' ') + schema + QLatin1Char(' ') + name;
        // Schemas are checked here too: "SCHEMA - public owner" gives schema "-", name "public"
        // and key "SCHEMA - public". A trigger gives "TRIGGER public a01 t".
        if (!own.contains(key)) {
            contents.Foreign << rest;
            continue;
        }
        // The schema version's table is the database's own record of its
        // structure, which the restore keeps.
        if (kind == QLatin1String("TABLE DATA")
            && name.compare(QLatin1String("sys_schema_version"), Qt::CaseInsensitive) == 0)
            continue;
        // Existing views, triggers, rules, functions, schemas and extensions pass without being
        // listed; only table data and sequence values are restored, each kept as the whole list
        // line so --use-list can select it.
        if (kind == QLatin1String("TABLE DATA") || kind == QLatin1String("SEQUENCE SET"))
            contents.DataEntries << line;
    }
    contents.Foreign.sort();
    contents.Foreign.removeDuplicates();
    return contents;
}
