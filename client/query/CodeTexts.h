#pragma once
// The texts of codes, per code table, read once and kept: what a list shows
// in place of a coded item's value. Code tables show CODE_ABR2, or the full
// text CODE_NAME where the abbreviation is empty; the organization, person
// and unit sets that serve as code tables show their name item, and are read
// again whenever a list opens.

#include <QHash>
#include <QSqlDatabase>
#include <QString>

struct TLookupInfo;

class TCodeTexts {
public:
    explicit TCodeTexts(QSqlDatabase db = {}) : m_db(std::move(db)) { }
    void SetConnection(QSqlDatabase db)
    {
        m_db = std::move(db);
        Clear();
    }

    // The text of the code in the lookup's table; the code itself when the
    // table has no such code.
    QString Text(const TLookupInfo& lookup, const QString& code);
    // Code → text of the whole table (loaded on first use).
    const QHash<QString, QString>& Table(const TLookupInfo& lookup);
    void Clear() { m_tables.clear(); }
    // Forgets the texts of the record sets that serve as code tables
    // (organizations, persons, units): their codes and names change while
    // the program runs. Code tables stay.
    void DropRecordSets();

private:
    QSqlDatabase m_db;
    QHash<QString, QHash<QString, QString>> m_tables;
};
