#pragma once
// Pinyin initials of a text, as kept with every code (CODE_SPELLING) and
// typed to find a code: for each character the first letter of its pinyin
// in T_DICT_HZ (looked up without regard to case); a character the table
// does not list contributes nothing.

#include <QHash>
#include <QSqlDatabase>
#include <QString>

class TPinyinTable {
public:
    // Reads the whole table once; database errors are EDatabaseError.
    explicit TPinyinTable(const QSqlDatabase& db);
    QString Initials(const QString& text) const;
    int Size() const { return int(m_initials.size()); }

private:
    QHash<QString, QChar> m_initials; // case-folded character -> initial
};

// The table of the connection's database, read on first use and kept (one
// table per process: it is read again for another database).
const TPinyinTable& PinyinTableOf(const QSqlDatabase& db);
// Over the main connection ADOConParty.
QString PinyinInitials(const QString& text);
