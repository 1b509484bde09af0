/*
 * Caches lookup sources by upper-cased table name and reads through a connection that is looked up
 * by name at each read. It also keeps one process-wide cache over ADOConParty. Get returns the
 * cached source when no condition is given; otherwise it builds the descriptor and reads the table
 * anew. LookupSources replaces the whole cache when the connection's host, port or database
 * changes.
 */
#include "client/structure/LookupSourceCache.h"

#include <QSqlDatabase>

#include <optional>

std::shared_ptr<TLookupSource> TLookupSourceCache::Get(const QString& table, const QString& itemName,
                                                       const TLookupFilter* filter)
{
    Q_UNUSED(itemName);
    const QString key = table.trimmed().toUpper();
    // A filter whose condition is blank counts as no filter here, so such a request is served from
    // the cache and may be stored in it.
    const bool filtered = filter && !filter->Condition.trimmed().isEmpty();
    if (!filtered) {
        if (auto cached = m_sources.value(key))
            return cached;
    }
    const TLookupSourceInfo info = LookupSourceInfoFor(key, filter);
    std::shared_ptr<TLookupSource> source = TLookupSource::Open(QSqlDatabase::database(m_connectionName, false), info);
    // The organization list changes with every saved organization.
    if (!filtered && key != QLatin1String("D01"))
        m_sources.insert(key, source);
    return source;
}

void TLookupSourceCache::Drop(const QString& table) { m_sources.remove(table.trimmed().toUpper()); }

namespace {
QString databaseIdentity(const QSqlDatabase& db)
{
    // The fields are joined with newlines, for example "host\n5432\ndb1", so a change in any one
    // of them changes the identity.
    return db.hostName() + QLatin1Char('\n') + QString::number(db.port()) + QLatin1Char('\n') + db.databaseName();
}
} // namespace

TLookupSourceCache& LookupSources()
{
    static const QString connectionName = QStringLiteral("ADOConParty");
    static std::optional<TLookupSourceCache> cache;
    static QString identity;
    const QString current = databaseIdentity(QSqlDatabase::database(connectionName, false));
    if (!cache || identity != current) {
        // emplace destroys the old cache and its references; a source still shared by a caller
        // stays alive.
        cache.emplace(connectionName);
        identity = current;
    }
    return *cache;
}

std::shared_ptr<TLookupSource> GetLookupSource(const QString& table, const QString& itemName,
                                               const TLookupFilter* filter)
{
    return LookupSources().Get(table, itemName, filter);
}

void DropLookupSource(const QString& table) { LookupSources().Drop(table); }
