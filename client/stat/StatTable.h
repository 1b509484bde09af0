#pragma once
// Combined statistics tables: a table of one kind of record with its row and
// column conditions, as kept in STATRECORD and STATCONDITION, and the store
// that lists, reads, saves and deletes them (docs/statistics-tables.md).

#include "client/query/SQLCondition.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TOpenStructure;

namespace StatKind {
inline const QString Member = QStringLiteral("PartyMember");
inline const QString Applicant = QStringLiteral("ApplyPartyMember");
inline const QString Org = QStringLiteral("PartyOrg");
} // namespace StatKind

// The operators of a condition as stored (LOGICSIGN), compared without case
// and surrounding blanks. "--" is a closed range, "><" outside a range; both
// hold their two ends joined by "&".
namespace StatSign {
inline const QString Equal = QStringLiteral("=");
inline const QString NotEqual = QStringLiteral("<>");
inline const QString Greater = QStringLiteral(">");
inline const QString GreaterEqual = QStringLiteral(">=");
inline const QString Less = QStringLiteral("<");
inline const QString LessEqual = QStringLiteral("<=");
inline const QString Like = QStringLiteral("like");
inline const QString Empty = QStringLiteral("为空");
inline const QString NotEmpty = QStringLiteral("不为空");
inline const QString In = QStringLiteral("in");
inline const QString Range = QStringLiteral("--");
inline const QString OutsideRange = QStringLiteral("><");
} // namespace StatSign

// The operator texts the condition dialog offers, each beginning with its sign.
QStringList StatSignChoices();
// The sign of a stored or offered operator text ("-- 至--" gives "--"), or an
// empty text when it is none.
QString NormalizedStatSign(const QString& text);
// Whether the sign needs a value, or two ("--", "><").
bool StatSignNeedsValue(const QString& sign);
bool StatSignIsRange(const QString& sign);

// One row or column condition of a table.
struct TCellCondition {
    QString ItemTable; // set code
    QString ItemField; // item code
    QString ItemName; // the item's caption
    QString ShownText; // the condition as shown (STATCON)
    QString Title; // the header cell's title (USERDIFNAME)
    bool IsRow = false;
    QString Sign; // LOGICSIGN
    QString Value; // ITEMCODE; a range as "first&second"

    // The two ends of a range value.
    QStringList RangeEnds() const { return Value.split(QLatin1Char('&')); }
    // "item sign value" as the dialog shows it.
    QString DescribedText() const;
    bool operator==(const TCellCondition&) const = default;
};

struct TStatTable {
    int Id = 0; // 0 until stored
    QString Kind; // StatKind
    QString Name;
    std::vector<TCellCondition> Rows;
    std::vector<TCellCondition> Columns;
};

// A row of the list of tables.
struct TStatTableEntry {
    int Id = 0;
    QString Name;
    int Columns = 0;
    int Rows = 0;
};

// The main set and counted key of a kind: A01.A0000 for persons, D01.D0107
// for organizations. Throws EVarnelError for an unknown kind.
QString StatMainTable(const QString& kind);
QString StatKeyField(const QString& kind);

// Checks a condition against the structure and the kind: the item exists and
// belongs to the kind's sets (person sets and D01 for persons, organization
// sets for organizations), the sign is known, and the value it needs is
// there. Throws EVarnelError with a clear message.
void CheckCellCondition(const TCellCondition& condition, const QString& kind, TOpenStructure* model);

// The conditions of the query builder the condition stands for: one, or for
// a range the bracketed pair ("--" both ends included, "><" outside both).
std::vector<std::shared_ptr<TSQLCondition>> CellSQLConditions(const TCellCondition& condition, TOpenStructure* model);

class TStatStore {
public:
    explicit TStatStore(QSqlDatabase db) : m_db(std::move(db)) { }

    // The kind's tables made by users (STATFLAG 1 or empty), ordered by ID.
    std::vector<TStatTableEntry> ListTables(const QString& kind) const;
    // Throws EVarnelError when there is no such table.
    TStatTable LoadTable(int id) const;
    QString TableName(int id) const;

    // Checks and stores the table in one transaction with its log entry:
    // a new one (Id 0) gets the largest ID plus one, taken inside the
    // transaction; its conditions are replaced as a whole. Returns the ID.
    // A table without title, without column condition, or (oneOrg) without
    // row condition is refused with the design window's messages, and
    // nothing is stored when any statement fails.
    int SaveTable(const TStatTable& table, bool oneOrg, TOpenStructure* model);
    // Deletes the table and its conditions in one transaction.
    void DeleteTable(int id);

private:
    QSqlDatabase m_db;
};
