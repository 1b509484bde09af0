/*
 * Builds a fixed, repeatable synthetic province in PostgreSQL for benchmarks and reports what it
 * wrote. GenerateProvince first reads leaf codes from four code tables. It then lays out a
 * four-level organization tree and spreads branches under the towns, so that the first prefecture
 * gets a tenth of them. Next it streams members and their four dependent row sets through TRows
 * buffers, which are flushed by COPY in chunks inside one transaction. ProvinceFacts reads the
 * same figures back later. It relies on the generator's fixed "001.001" prefecture code.
 */
#include "bench/data/ProvinceGenerator.h"

#include "client/org/OrgCode.h"
#include "common/database/PgConnection.h"
#include "common/errors/VarnelError.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QRandomGenerator>
#include <QStringList>
#include <QUuid>

namespace {

constexpr int kPrefectures = 14;
constexpr int kCountiesPerPrefecture = 10;
constexpr int kTownsPerCounty = 14;
constexpr int kChunk = 25000; // persons per COPY round

struct TNamePart {
    QString Text;
    QChar Initial;
};

const QList<TNamePart> kSurnames = {
    {"王", 'W'}, {"李", 'L'}, {"张", 'Z'}, {"刘", 'L'}, {"陈", 'C'}, {"杨", 'Y'}, {"黄", 'H'},
    {"赵", 'Z'}, {"吴", 'W'}, {"周", 'Z'}, {"徐", 'X'}, {"孙", 'S'}, {"马", 'M'}, {"朱", 'Z'},
    {"胡", 'H'}, {"郭", 'G'}, {"何", 'H'}, {"高", 'G'}, {"林", 'L'}, {"罗", 'L'}, {"欧阳", 'O'},
};
const QList<TNamePart> kGivenNames = {
    {"伟", 'W'}, {"芳", 'F'}, {"娜", 'N'}, {"敏", 'M'}, {"静", 'J'}, {"丽", 'L'}, {"强", 'Q'}, {"磊", 'L'},
    {"军", 'J'}, {"洋", 'Y'}, {"勇", 'Y'}, {"艳", 'Y'}, {"杰", 'J'}, {"娟", 'J'}, {"涛", 'T'}, {"明", 'M'},
    {"超", 'C'}, {"秀", 'X'}, {"霞", 'X'}, {"平", 'P'}, {"刚", 'G'}, {"桂", 'G'}, {"英", 'Y'}, {"华", 'H'},
    {"建", 'J'}, {"国", 'G'}, {"文", 'W'}, {"红", 'H'}, {"玉", 'Y'}, {"兰", 'L'},
};

// Collects rows as PostgreSQL COPY text: tab-separated fields, one line per row.
class TRows {
public:
    void add(std::initializer_list<QString> values)
    {
        bool first = true;
        for (const QString& v : values) {
            if (!first)
                m_data += '\t';
            first = false;
            // A null QString is escaped as SQL NULL, so QString() values such as the province's
            // parent become NULL, while empty literals stay empty text.
            m_data += TPgConnection::copyEscape(v, v.isNull());
        }
        m_data += '\n';
    }
    // The buffer is cleared after every call, so one TRows can be refilled and flushed chunk by
    // chunk. An empty buffer issues no COPY.
    void flush(TPgConnection& conn, const QString& copy)
    {
        if (!m_data.isEmpty())
            conn.copyIn(copy, m_data);
        m_data.clear();
    }

private:
    QByteArray m_data;
};

// The leaf codes of a code table, so generated values are ones the windows
// know.
QStringList leafCodes(TPgConnection& conn, const QString& table)
{
    // string_agg returns all leaf codes as one comma-joined value, which is split back into a
    // list. A null CODE_LEAF counts as a leaf.
    const QStringList codes =
        conn.queryValue(QStringLiteral(
                            "SELECT string_agg(CODE, ',' ORDER BY CODE) FROM %1 WHERE COALESCE(CODE_LEAF, '1') = '1'")
                            .arg(conn.quotedIdentifier(table.toLower())))
            .split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Callers use first() and bounded(size()), which need at least one code.
    if (codes.isEmpty())
        throw EVarnelError(QStringLiteral("代码表 %1 没有代码。").arg(table));
    return codes;
}

// Sixteen random bytes shaped as a version 4 identifier.
QByteArray bytesOf(QRandomGenerator& random)
{
    QByteArray bytes(16, Qt::Uninitialized);
    // Four 32-bit values fill all 16 bytes.
    random.fillRange(reinterpret_cast<quint32*>(bytes.data()), 4);
    // The high nibble of byte 6 becomes 4 (the version), and the top two bits of byte 8 become 10
    // (the RFC 4122 variant).
    bytes[6] = char((bytes[6] & 0x0f) | 0x40);
    bytes[8] = char((bytes[8] & 0x3f) | 0x80);
    return bytes;
}

QString dateText(QRandomGenerator& random, int fromYear, int toYear)
{
    const QDate from(fromYear, 1, 1);
    // Both ends are inclusive. For 2025 to 2026, days is 729 and bounded(730) picks an offset from
    // 0 to 729.
    const qint64 days = from.daysTo(QDate(toYear, 12, 31));
    return from.addDays(qint64(random.bounded(quint32(days + 1)))).toString(QStringLiteral("yyyyMMdd"));
}

} // namespace

TProvinceFacts GenerateProvince(TPgConnection& conn, const TProvinceShape& shape,
                                const std::function<void(int)>& progress)
{
    // The same database every run: the benchmarks compare like with like.
    QRandomGenerator random(20261213);
    // Each of these tables must exist and hold leaf codes, or generation stops before anything is
    // written.
    const QStringList education = leafCodes(conn, QStringLiteral("KZ67"));
    const QStringList posts = leafCodes(conn, QStringLiteral("KZ42"));
    const QStringList nations = leafCodes(conn, QStringLiteral("GB3304"));
    const QStringList joinTypes = leafCodes(conn, QStringLiteral("ZB60"));

    // The tree: the provincial committee, prefectures, counties and towns,
    // then branches below the towns up to the number of organizations.
    TRows orgs;
    int sortId = 0;
    // sortId doubles as the running count of organizations, so after the tree it gives how many
    // branches are still needed.
    const auto addOrg = [&](const QString& code, const QString& parent, const QString& name, const QString& category) {
        orgs.add({code, parent, name, category, QString::number(++sortId)});
    };
    const QString province = QStringLiteral("001");
    addOrg(province, QString(), QStringLiteral("中共某省委员会"), QStringLiteral("111"));
    QStringList towns;
    QString prefecture = QStringLiteral("001");
    // Each level's sections start at 001 and advance with NextOrgSection, giving codes such as
    // province.prefecture.county.town.
    for (int p = 0; p < kPrefectures; ++p, prefecture = NextOrgSection(prefecture)) {
        const QString pCode = province + u'.' + prefecture;
        addOrg(pCode, province, QStringLiteral("中共第%1地区委员会").arg(p + 1), QStringLiteral("121"));
        QString county = QStringLiteral("001");
        for (int c = 0; c < kCountiesPerPrefecture; ++c, county = NextOrgSection(county)) {
            const QString cCode = pCode + u'.' + county;
            addOrg(cCode, pCode, QStringLiteral("中共第%1地区第%2县委员会").arg(p + 1).arg(c + 1),
                   QStringLiteral("131"));
            QString town = QStringLiteral("001");
            for (int t = 0; t < kTownsPerCounty; ++t, town = NextOrgSection(town)) {
                const QString tCode = cCode + u'.' + town;
                addOrg(tCode, cCode, QStringLiteral("中共%1镇委员会").arg(tCode), QStringLiteral("611"));
                towns << tCode;
            }
        }
    }
    // Branches: the first prefecture's towns get about a tenth of them and
    // so a tenth of the members; the rest share the others.
    const int branchCount = qMax(towns.size(), shape.organizations - sortId);
    const int firstPrefectureTowns = kCountiesPerPrefecture * kTownsPerCounty;
    QStringList branches;
    QHash<QString, QString> nextSection;
    const int bigShare = branchCount / 10;
    for (int b = 0; b < branchCount; ++b) {
        // With 17885 branches, bigShare is 1788. Branches 0 to 1787 cycle over the 140 towns of
        // the first prefecture, and the rest cycle over the other 1820 towns.
        const int townIndex = b < bigShare
            ? b % firstPrefectureTowns
            : firstPrefectureTowns + (b - bigShare) % (towns.size() - firstPrefectureTowns);
        const QString& town = towns.at(townIndex);
        // operator[] inserts an empty section for a town's first branch, which then gets 001.
        // Later branches continue from the last section used.
        QString& section = nextSection[town];
        section = section.isEmpty() ? QStringLiteral("001") : NextOrgSection(section);
        const QString code = town + u'.' + section;
        addOrg(code, town, QStringLiteral("%1党支部").arg(code), QStringLiteral("631"));
        branches << code;
    }

    TProvinceFacts facts;
    facts.organizations = sortId;
    facts.bigPrefecture = province + QStringLiteral(".001");

    // All COPY rounds run in one transaction, and COMMIT comes only after the last chunk.
    conn.execScript(QStringLiteral("BEGIN"));
    orgs.flush(conn, QStringLiteral("COPY D01 (D0107, D0127, D0101, D0121, SORTID) FROM STDIN"));

    TRows a01, a08, a98, c02, c03;
    for (int n = 1; n <= shape.persons; ++n) {
        // Members are spread evenly over the branches, in branch order, so a
        // branch's members are neighbours in the list as in real data.
        const QString& branch = branches.at(int(qint64(n - 1) * branches.size() / shape.persons));
        // The trailing dot keeps the prefix test to codes below the prefecture itself.
        if (branch.startsWith(facts.bigPrefecture + u'.'))
            ++facts.bigPrefecturePersons;
        // Keys are random, as the programs make them: a subtree's members
        // are scattered over the key order of every person set.
        const QString key = QUuid::fromRfc4122(bytesOf(random)).toString(QUuid::WithoutBraces).toUpper();
        const TNamePart& surname = kSurnames.at(int(random.bounded(quint32(kSurnames.size()))));
        const TNamePart& given1 = kGivenNames.at(int(random.bounded(quint32(kGivenNames.size()))));
        QString name = surname.Text + given1.Text;
        QString initials = QString(surname.Initial) + given1.Initial;
        // Two in three names get a second given character.
        if (random.bounded(3u) != 0) {
            const TNamePart& given2 = kGivenNames.at(int(random.bounded(quint32(kGivenNames.size()))));
            name += given2.Text;
            initials += given2.Initial;
        }
        const QString birth = dateText(random, 1930, 2004);
        // The year is the first four characters of the yyyyMMdd text.
        const int birthYear = birth.left(4).toInt();
        // One member in ten is probationary and joined in 2025 or 2026. The others joined between
        // age 18 and 2024.
        const bool probationary = random.bounded(10u) == 0;
        const QString joined =
            probationary ? dateText(random, 2025, 2026) : dateText(random, qMin(birthYear + 18, 2024), 2024);
        a01.add({key, name, initials, random.bounded(10u) < 7 ? QStringLiteral("1") : QStringLiteral("2"), birth, birth,
                 random.bounded(100u) < 92 ? nations.first() : nations.at(int(random.bounded(quint32(nations.size())))),
                 probationary ? QStringLiteral("4") : QStringLiteral("5"), branch, QString::number(n)});
        a08.add({key, education.at(int(random.bounded(quint32(education.size())))),
                 dateText(random, qMin(birthYear + 16, 2024), qMin(birthYear + 26, 2025))});
        a98.add({key, dateText(random, qMin(birthYear + 18, 2024), 2025),
                 posts.at(int(random.bounded(quint32(posts.size()))))});
        // The last field is one year after joining for full members and NULL for probationary
        // ones.
        c02.add({key, joined, joined, joinTypes.first(),
                 probationary ? QString()
                              : QDate::fromString(joined, QStringLiteral("yyyyMMdd"))
                                    .addYears(1)
                                    .toString(QStringLiteral("yyyyMMdd"))});
        c03.add({key, branch, joined});
        // Each table is flushed every 25000 persons and once more at the last person, so progress
        // hears 25000, 50000, … and finally shape.persons.
        if (n % kChunk == 0 || n == shape.persons) {
            a01.flush(
                conn,
                QStringLiteral(
                    "COPY A01 (A0000, A0101, AKKY, A0104, A0107A, A0107, A0117, A0159, A0160, SORTID) FROM STDIN"));
            a08.flush(conn, QStringLiteral("COPY A08 (A0000, A0801, A0807) FROM STDIN"));
            a98.flush(conn, QStringLiteral("COPY A98 (A0000, A9801, A9811) FROM STDIN"));
            c02.flush(conn, QStringLiteral("COPY C02 (A0000, C0201A, C0201, C0211, C0217) FROM STDIN"));
            c03.flush(conn, QStringLiteral("COPY C03 (A0000, C0301, C0304) FROM STDIN"));
            if (progress)
                progress(n);
        }
    }
    conn.execScript(QStringLiteral("COMMIT"));
    // VACUUM cannot run inside a transaction block, so it follows COMMIT. ANALYZE refreshes the
    // planner's statistics for the new rows.
    conn.execScript(QStringLiteral("VACUUM ANALYZE"));
    facts.persons = shape.persons;
    return facts;
}

TProvinceFacts ProvinceFacts(TPgConnection& conn)
{
    TProvinceFacts facts;
    facts.organizations = conn.queryValue(QStringLiteral("SELECT count(*) FROM D01")).toInt();
    facts.persons = conn.queryValue(QStringLiteral("SELECT count(*) FROM A01")).toInt();
    // This is the first prefecture's code as GenerateProvince builds it. The LIKE pattern below
    // repeats the generator's prefix test.
    facts.bigPrefecture = QStringLiteral("001.001");
    facts.bigPrefecturePersons =
        conn.queryValue(QStringLiteral("SELECT count(*) FROM A01 WHERE A0160 LIKE '001.001.%'")).toInt();
    return facts;
}
