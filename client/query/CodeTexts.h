#pragma once
// The texts of codes, per code table: what a list shows in place of a coded
// item's value. Code tables show CODE_ABR2, or the full text CODE_NAME where
// the abbreviation is empty; the organization, person and unit sets that
// serve as code tables show their name item, and are read again whenever a
// list opens.
//
// A list needs only the texts of the codes on its pages, and the
// organization set of a province has tens of thousands of rows: Prefetch
// reads the codes of a page in one statement and Text reads a code it has
// not seen alone. Table reads the whole table (pickers need it).

#include <QHash>
#include <QSet>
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
    // Reads the texts of the codes not known yet, in one statement.
    void Prefetch(const TLookupInfo& lookup, const QSet<QString>& codes);
    // Code → text of the whole table (loaded on first use).
    const QHash<QString, QString>& Table(const TLookupInfo& lookup);
    void Clear() { m_tables.clear(); }
    // Forgets the texts of the record sets that serve as code tables
    // (organizations, persons, units): their codes and names change while
    // the program runs. Code tables stay.
    void DropRecordSets();

private:
    struct TKnownTexts {
        QHash<QString, QString> Texts; // codes without a row map to themselves
        bool Whole = false; // every row of the table has been read
    };
    TKnownTexts& Known(const TLookupInfo& lookup);
    QString SelectText(const TLookupInfo& lookup) const;

    QSqlDatabase m_db;
    QHash<QString, TKnownTexts> m_tables;
};
