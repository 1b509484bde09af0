#pragma once
// Formulas and checks over the cells of statistical sub-tables: the rule
// tables that validate a typed rule, its expansion into single-cell formulas
// (ranges "+..+", intersections, whole rows and columns) and the stored rows
// (RPTCHECKRULE, RPTCHECKRULERELATETABLE, RPTFORMULA, RPTFORMULAELEMENT).
// See docs/report-formulas.md. The client stores rules; it never evaluates them.

#include "client/report/templates/SubTableLayout.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace RptFormulas {

enum TCheckType : int { InnerFormula = 0, InnerCheck = 1, CrossCheck = 2 };

// One validation rule. Mode 0: the message applies when the pattern does not
// occur; 1: when it occurs; 2: every match becomes "1" and the formula is
// accepted when the result matches the target.
struct TRule {
    int mode;
    QString pattern;
    QString target;
    QString message;
};
const QList<TRule>& Rules(TCheckType type);

// Upper case without blanks or line breaks.
QString Clean(const QString& text);
// The message that refuses the (clean) formula, or an empty string.
QString Problem(const QString& formula, TCheckType type);
// The stored ITYPE of a rule kind.
int IType(TCheckType type);

// A single-cell formula a rule expands to; references are logical numbers.
struct TFormula {
    QString expression;
    QString relation;
    int ftype = 0; // 0 cells, 1 a row rule, 2 a column rule
    bool operator==(const TFormula&) const = default;
};
// Ranges and intersections written out, whole rows and columns turned into
// one formula per cell of the target row or column inside the blocks.
// Throws ERptRefused when the text cannot be expanded or a generated cell lies
// outside every block.
QList<TFormula> Expand(const QString& formula, const QList<TRptBlock>& blocks, const QString& rptId);

struct TElement {
    int type = 0; // 0 left of the relation, 1 right of it
    QString table; // sub-table number
    int row = 0, column = 0; // logical
    QString prefix, postfix, op, expression;
    bool operator==(const TElement&) const = default;
};
// The cell references of a single-cell formula, from the left; throws when a
// side holds anything but references.
QList<TElement> Elements(const QString& expression, const QString& rptId);

// Picking cells into a formula: the references of the selected computed cells
// (tagged "@row.column" with logical numbers), each once in reading order,
// joined with "+". Cells without such a tag are left out.
enum TPickMode : int { PickCells = 0, PickRows = 1, PickColumns = 2 };
QString PickReferences(const TSheet& sheet, const TCellRange& selection, TPickMode mode);

} // namespace RptFormulas

struct TCheckRuleRow {
    int checkId = 0;
    QString rule;
    int checkType = 0;
};

class TRptFormulaStore {
public:
    explicit TRptFormulaStore(QSqlDatabase db) : m_db(std::move(db)) { }

    QList<TCheckRuleRow> ListRules(const QString& rptId) const;
    // Checks and stores a rule with everything it expands to, in one
    // transaction; checkId 0 adds a new rule. Returns its CHECKID, 0 for an
    // empty text. Throws ERptRefused with the message that refuses it.
    int SaveRule(const QString& rptId, int checkId, const QString& text, RptFormulas::TCheckType type);
    void DeleteRule(const QString& rptId, int checkId);
    QList<TRptBlock> Blocks(const QString& rptId) const;

private:
    void deleteRows(const QString& rptId, int checkId);
    QSqlDatabase m_db;
};
