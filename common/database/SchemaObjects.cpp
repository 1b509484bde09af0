/*
 * Lists a database's non-table objects as "kind name" texts and finds those that a shipped list
 * lacks. SchemaObjects runs one catalog query whose branches each produce such a text.
 * ForeignSchemaObjects subtracts the shipped names from the found ones.
 */
#include "common/database/SchemaObjects.h"

#include "common/database/PgConnection.h"

#include <QSet>

#include <libpq-fe.h>

namespace {

// System schemas (pg_catalog, pg_toast, the temporary ones) and the SQL
// standard's information schema are the server's own.
constexpr const char* kObjectsSql = R"SQL(
WITH ns AS (
  SELECT n.oid, n.nspname FROM pg_catalog.pg_namespace n
  WHERE n.nspname OPERATOR(pg_catalog.!~~) 'pg\_%' AND n.nspname OPERATOR(pg_catalog.<>) 'information_schema')
SELECT 'schema ' OPERATOR(pg_catalog.||) pg_catalog.quote_ident(ns.nspname) FROM ns
UNION ALL
SELECT 'function ' OPERATOR(pg_catalog.||) pg_catalog.quote_ident(ns.nspname) OPERATOR(pg_catalog.||) '.'
       OPERATOR(pg_catalog.||) pg_catalog.quote_ident(p.proname) OPERATOR(pg_catalog.||) '('
       OPERATOR(pg_catalog.||) pg_catalog.pg_get_function_identity_arguments(p.oid) OPERATOR(pg_catalog.||) ')'
  FROM pg_catalog.pg_proc p JOIN ns ON ns.oid OPERATOR(pg_catalog.=) p.pronamespace
UNION ALL
SELECT CASE c.relkind WHEN 'm' THEN 'materialized view ' ELSE 'view ' END
       OPERATOR(pg_catalog.||) pg_catalog.quote_ident(ns.nspname) OPERATOR(pg_catalog.||) '.'
       OPERATOR(pg_catalog.||) pg_catalog.quote_ident(c.relname)
  FROM pg_catalog.pg_class c JOIN ns ON ns.oid OPERATOR(pg_catalog.=) c.relnamespace
  WHERE c.relkind OPERATOR(pg_catalog.=) ANY ('{v,m}'::"char"[])
UNION ALL
SELECT 'trigger ' OPERATOR(pg_catalog.||) pg_catalog.quote_ident(t.tgname) OPERATOR(pg_catalog.||) ' on '
       OPERATOR(pg_catalog.||) pg_catalog.quote_ident(ns.nspname) OPERATOR(pg_catalog.||) '.'
       OPERATOR(pg_catalog.||) pg_catalog.quote_ident(c.relname)
  FROM pg_catalog.pg_trigger t JOIN pg_catalog.pg_class c ON c.oid OPERATOR(pg_catalog.=) t.tgrelid
  JOIN ns ON ns.oid OPERATOR(pg_catalog.=) c.relnamespace
  WHERE NOT t.tgisinternal
UNION ALL
SELECT 'rule ' OPERATOR(pg_catalog.||) pg_catalog.quote_ident(r.rulename) OPERATOR(pg_catalog.||) ' on '
       OPERATOR(pg_catalog.||) pg_catalog.quote_ident(ns.nspname) OPERATOR(pg_catalog.||) '.'
       OPERATOR(pg_catalog.||) pg_catalog.quote_ident(c.relname)
  FROM pg_catalog.pg_rewrite r JOIN pg_catalog.pg_class c ON c.oid OPERATOR(pg_catalog.=) r.ev_class
  JOIN ns ON ns.oid OPERATOR(pg_catalog.=) c.relnamespace
  WHERE r.rulename OPERATOR(pg_catalog.<>) '_RETURN'
UNION ALL
SELECT 'event trigger ' OPERATOR(pg_catalog.||) pg_catalog.quote_ident(e.evtname) FROM pg_catalog.pg_event_trigger e
UNION ALL
SELECT 'extension ' OPERATOR(pg_catalog.||) pg_catalog.quote_ident(x.extname) FROM pg_catalog.pg_extension x
)SQL";

} // namespace

QStringList SchemaObjects(TPgConnection& conn)
{
    // Every operator is OPERATOR(pg_catalog.x) and every function and catalog qualified, so
    // nothing of the same name in another schema is chosen; the escaped underscore in 'pg\_%'
    // leaves out only names beginning with "pg_". Internal triggers and views' "_RETURN" rules are
    // skipped, as the server makes those itself.
    const TPgResult res = conn.execResult(QString::fromLatin1(kObjectsSql));
    QStringList names;
    for (int i = 0; i < PQntuples(res.get()); ++i)
        names << QString::fromUtf8(PQgetvalue(res.get(), i, 0));
    // Sorted so two databases give their lists in the same order, with each name once.
    names.sort();
    names.removeDuplicates();
    return names;
}

QStringList ForeignSchemaObjects(const QStringList& found, const QStringList& shipped)
{
    // A set, so each found name is a lookup rather than a scan of the shipped list.
    const QSet<QString> known(shipped.cbegin(), shipped.cend());
    QStringList foreign;
    // With an empty shipped list every found name is foreign; a name found twice is listed twice.
    for (const QString& name : found)
        if (!known.contains(name))
            foreign << name;
    foreign.sort();
    return foreign;
}
