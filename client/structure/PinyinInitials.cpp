/*
 * Maps each character to the first letter of its pinyin, read from T_DICT_HZ, and builds a text's
 * initials from that map. There is one table per process, kept for a single database identity.
 * PinyinInitials looks up ADOConParty without opening it.
 */
#include "client/structure/PinyinInitials.h"

#include "common/database/SqlExec.h"

#include <QSqlQuery>

#include <memory>

TPinyinTable::TPinyinTable(const QSqlDatabase& db)
{
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT HZ,HZPY FROM T_DICT_HZ"));
    while (q.next()) {
        const QString character = q.value(0).toString().trimmed();
        const QString pinyin = q.value(1).toString().trimmed();
        if (character.isEmpty() || pinyin.isEmpty())
            continue;
        // The key is case-folded. If a character is listed twice, the last row read wins, because
        // insert replaces.
        m_initials.insert(character.toCaseFolded(), pinyin.at(0));
    }
}

QString TPinyinTable::Initials(const QString& text) const
{
    QString initials;
    // By code point, so characters outside the basic plane are looked up whole.
    for (const char32_t codePoint : text.toUcs4()) {
        // Each code point becomes a one-character string, folded the same way as the keys.
        const QString character = QString::fromUcs4(&codePoint, 1).toCaseFolded();
        const auto it = m_initials.constFind(character);
        if (it != m_initials.constEnd())
            initials += *it;
    }
    return initials;
}

const TPinyinTable& PinyinTableOf(const QSqlDatabase& db)
{
    static std::unique_ptr<TPinyinTable> table;
    static QString identity;
    // Uses the same host, port and database identity as the lookup cache. A change replaces the
    // table, so references taken before the change no longer point at a live table.
    const QString current =
        db.hostName() + QLatin1Char('\n') + QString::number(db.port()) + QLatin1Char('\n') + db.databaseName();
    if (!table || identity != current) {
        table = std::make_unique<TPinyinTable>(db);
        identity = current;
    }
    return *table;
}

QString PinyinInitials(const QString& text)
{
    return PinyinTableOf(QSqlDatabase::database(QStringLiteral("ADOConParty"), false)).Initials(text);
}
