/*
 * Reads the enumeration texts on the first call and groups consecutive rows that share an ENUMTYPE
 * into one group each.
 */
#include "client/structure/UtilDBManager.h"

#include "common/database/SqlExec.h"

const TEnumMapping& TUtilDBManager::LoadEnumMapping()
{
    // Later calls return the mapping already read.
    if (m_mapping)
        return *m_mapping;
    auto mapping = std::make_unique<TEnumMapping>();
    QSqlQuery q = ExecSql(
        m_db, QStringLiteral("SELECT ENUMTYPE,ENUM,TEXT FROM PUBLIC.SYS_ENUM_MAPPING ORDER BY ENUMTYPE,ORDERNUM,ENUM"));
    QString group;
    QStringList names, texts;
    // Hands the collected names and texts to the mapping as one group. Rows whose trimmed type is
    // empty are gathered while group is empty and then dropped here.
    auto flush = [&] {
        if (!group.isEmpty())
            mapping->AddGroup(group, names, texts);
        names.clear();
        texts.clear();
    };
    while (q.next()) {
        const QString rowGroup = q.value(0).toString().trimmed();
        if (rowGroup != group) {
            flush();
            group = rowGroup;
        }
        names << q.value(1).toString().trimmed();
        texts << q.value(2).toString().trimmed();
    }
    flush();
    // The mapping is kept only after all rows have been read.
    m_mapping = std::move(mapping);
    return *m_mapping;
}
