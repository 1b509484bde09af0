#pragma once
// Saving a drawn sub-table: item numbering, accumulated conditions with their
// parameters, the design rows, the blocks and one stored count query per
// computed cell.
//
// Conditions (SQLSEG) and their tables (LINKSEG) come from the measures, which
// only report designers write: the condition text is trusted designer input
// and lands in the stored queries as it stands. Table names are checked as
// identifiers; every value the client writes is bound.

#include "client/report/templates/Measures.h"
#include "client/report/templates/SubTableLayout.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QStringList>

namespace SubTableSave {

// A condition with ":RptDurationBegin"/":RptDurationEnd" turned into "?".
struct TRewritten {
    QString sql; // in parentheses, empty for an empty condition
    QStringList names; // parameter names in the order of their "?"
};
TRewritten RewriteParameters(const QString& condition);

// SEQNUM in pre-order from 1 and USERNUM counting the items that take a row or
// column (an item that takes none keeps the number of the one before it).
void Number(QList<TDrawItem>& tree);
// SQLMUTI, PARAMETER and LINKMUTI from the first level down.
void Accumulate(QList<TDrawItem>& tree);

// A measure and all its descendants as computed items, keeping their nesting:
// new identities, not yet numbered, condition and tables of the measure.
TDrawItem FromMeasure(const std::vector<TMeasureRow>& measures, const TMeasureRow& measure);

} // namespace SubTableSave

// The stored query of one computed cell (sheet row and column).
struct TCellQuery {
    int row = 0, column = 0;
    QString sql;
    QString parameter;
    bool operator==(const TCellQuery&) const = default;
};

// Everything the drawing editor saves for one sub-table.
struct TSubTableDesign {
    QString rptId;
    int dataSource = 0; // statistics kind 0..3
    TDrawParams params;
    QList<TDrawItem> rowItems, columnItems, conditions;
    QList<TRptBlock> blocks;
    int periodMode = 0;
    int periodColumn = -1;
    QByteArray content; // the workbook
};

// The drawing editor's cell queries, or the direct-statistics editor's: those
// count units by their code and take a set's join from T_LINKTOSQL when it
// names one.
enum class TQueryStyle { Drawn, Direct };

class TSubTableStore {
public:
    explicit TSubTableStore(QSqlDatabase db, TQueryStyle style = TQueryStyle::Drawn)
        : m_db(std::move(db)), m_style(style)
    { }

    // The cell queries of the design as numbered and accumulated (reads only
    // the join metadata).
    QList<TCellQuery> CellQueries(const TSubTableDesign& design) const;
    // The stored design: parameters (defaults when none are stored), the item
    // trees rebuilt from their levels, conditions, blocks, period and workbook.
    TSubTableDesign Load(const QString& rptId) const;
    // Numbers and accumulates the items, then writes every design row of the
    // sub-table in one transaction with its log entry.
    void Save(TSubTableDesign& design);

    // The stored blocks in the order of their numbers.
    QList<TRptBlock> Blocks(const QString& rptId) const;

    // Inside the caller's transaction: the sub-table's blocks and its stored
    // cell queries replaced.
    void WriteBlocks(const QString& rptId, const QList<TRptBlock>& blocks, const QString& remarks = {});
    void WriteQueries(const QString& rptId, const QList<TCellQuery>& queries);

private:
    QString joinOf(const QString& set, const QString& base) const;
    QString queryOf(int kind, QStringList tables, const QString& where) const;

    QSqlDatabase m_db;
    TQueryStyle m_style;
};
