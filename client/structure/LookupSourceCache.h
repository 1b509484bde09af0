#pragma once
// The cache of lookup sources, keyed by table name. A code table is read
// once and kept until a change of one of its codes drops it; the
// organization table D01 and every filtered request are read anew each time.
// Sources are shared: one that is dropped stays alive for whoever still
// shows it.

#include "client/structure/LookupSource.h"

#include <QHash>
#include <QString>

#include <memory>

class TLookupSourceCache {
public:
    // Reads through the named connection, looked up at each read so that the
    // cache never keeps a closed connection alive.
    explicit TLookupSourceCache(QString connectionName) : m_connectionName(std::move(connectionName)) { }

    // itemName is the item the source is asked for (kept for the callers'
    // rules; the rows do not depend on it).
    std::shared_ptr<TLookupSource> Get(const QString& table, const QString& itemName = {},
                                       const TLookupFilter* filter = nullptr);
    void Drop(const QString& table);
    void Clear() { m_sources.clear(); }
    bool IsCached(const QString& table) const { return m_sources.contains(table.trimmed().toUpper()); }

private:
    QString m_connectionName;
    QHash<QString, std::shared_ptr<TLookupSource>> m_sources;
};

// The process-wide cache over the main connection ADOConParty (main thread
// only). It starts empty again whenever that connection points at another
// database.
TLookupSourceCache& LookupSources();
std::shared_ptr<TLookupSource> GetLookupSource(const QString& table, const QString& itemName = {},
                                               const TLookupFilter* filter = nullptr);
void DropLookupSource(const QString& table);
