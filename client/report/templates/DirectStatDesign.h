#pragma once
// A direct-statistics sub-table ("直统表"): one item tree with the row items
// ("主栏"), the column items ("宾栏") and the table conditions ("总表条件"),
// stored by identity and parent in RPTTEMPLATE_DEFINE, drawn as one block of
// computed cells, with a data-source row and one stored count query per cell.
// Conditions are trusted designer input, as for drawn tables; every value the
// client writes is bound.

#include "client/report/templates/Measures.h"
#include "client/report/templates/SubTableSave.h"

#include <QByteArray>
#include <QSqlDatabase>

#include <vector>

struct TDirectStatDesign {
    QString rptId;
    int dataSource = 0; // statistics kind 0..3
    TDrawParams params;
    QList<TDrawItem> rowItems, columnItems, conditions;
    TRptBlock block; // the one block, empty before the first drawing
    QByteArray content; // the workbook
};

namespace DirectStat {
// Draws the table on the sheet as one block ("k1"); an item's side-by-side
// flag is kept but not drawn.
void Draw(TSheet& sheet, TDirectStatDesign& design);
} // namespace DirectStat

class TDirectStatStore {
public:
    explicit TDirectStatStore(QSqlDatabase db) : m_db(std::move(db)) { }

    // The measure tree: the categories with the measures under them.
    std::vector<TMeasureRow> Measures() const;
    TDirectStatDesign Load(const QString& rptId) const;
    QList<TCellQuery> CellQueries(const TDirectStatDesign& design) const;
    // Numbers and accumulates the items, then writes the items, the workbook
    // and the sub-table's row, the block, the data source and the cell
    // queries in one transaction with its log entry.
    void Save(TDirectStatDesign& design);

private:
    QSqlDatabase m_db;
};
