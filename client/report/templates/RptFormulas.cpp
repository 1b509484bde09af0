/*
 * Checks, expands and stores report check rules written with R, C and T references. Problem runs
 * the rule list of the check type, in order, over the cleaned text. Expand turns ranges,
 * intersections and whole rows or columns into cell formulas using the sub-table's blocks, and
 * Elements splits each formula into signed cell references. SaveRule chains these and checks that
 * every reference lies in a block. It then replaces the rule's rows in RPTCHECKRULE,
 * RPTCHECKRULERELATETABLE, RPTFORMULA and RPTFORMULAELEMENT in one logged action.
 */
#include "client/report/templates/RptFormulas.h"

#include "client/records/LoggedAction.h"
#include "client/records/OperationLog.h"
#include "client/report/templates/RptTemplates.h"
#include "client/report/templates/SubTableSave.h"
#include "common/database/SqlExec.h"

#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>

namespace RptFormulas {
namespace {

const QString kVersion = QStringLiteral("1");
const QString kWrong = QStringLiteral("公式有误，请修改");
constexpr int kLongestRange = 10000;

// Mode 2 rules replace every matched term with "1". The result must then read as sums and
// differences of 1 on each side of one relation, such as "1+1>=1".
const QString kTermTarget = QStringLiteral(R"(^1((\+|-)1)*(>=|<=|>|=|<)1((\+|-)1)*$)");

QList<TRule> termRules()
{
    // Each rule accepts one shape of term: summed rows, summed columns, single cells or bracketed
    // cell sums, or a row or column times a bracketed sum. A formula passing any of them is
    // accepted.
    return {
        {2, R"(R\d+((\+|-|\+\.+\+)R\d+)*|\(R\d+((\+|-|\+\.+\+)R\d+)*\))", kTermTarget,
         QStringLiteral("当数据为单个的时候的R")},
        {2, R"(C\d+((\+|-|\+\.+\+)C\d+)*|\(C\d+((\+|-|\+\.+\+)C\d+)*\))", kTermTarget,
         QStringLiteral("当数据为单个的时候的C")},
        {2, R"(R\d+C\d+|\(R\d+C\d+(\+R\d+C\d+)*\)|\(R\d+((\+|-|\+\.+\+)R\d+)*\)C\d+)", kTermTarget,
         QStringLiteral("当数据为单个的时候的R+++C")},
        {2, R"(R\d+C\d+|\(R\d+C\d+(\+R\d+C\d+)*\)|R\d+\(C\d+((\+|-|\+\.+\+)C\d+)*\))", kTermTarget,
         QStringLiteral("当数据为单个的时候的R+++C")},
    };
}

// Mode 0 refuses a formula the pattern does not match, and mode 1 refuses one it matches.
// kNoReference refuses text without R or C. kZero refuses a 0 standing alone between non-digits,
// as in "R0C1", but not the 0 of "R10C1".
const TRule kNoReference{0, QStringLiteral("(R|C)"), {}, QStringLiteral("公式中不存在R或C")};
const TRule kZero{1, QStringLiteral(R"(.*\D0\D.*)"), {}, QStringLiteral("数字不能小于或等于0")};

QList<TRule> innerFormulaRules()
{
    const QString rowLoop = QStringLiteral("行公式存在循环引用错误");
    const QString columnLoop = QStringLiteral("列公式存在循环引用错误");
    const QString cellLoop = QStringLiteral("公式存在循环引用错误");
    // The structural rules come before the term rules, so a loop such as "R3=R1+R3" is refused
    // with its own message before any term rule can accept it. Letters other than R and C are
    // refused, and so are < and >.
    QList<TRule> rules{
        kNoReference,
        kZero,
        {1, R"(.*[><ABD-QS-Z].*)", {}, QStringLiteral("公式中只允许存在'RC=()'及数字")},
        {0, R"(^(R\d+|C\d+|R\d+C\d+)=)", {}, QStringLiteral("公式的等号左侧只能存在一个项目")},
        {1, R"(^(R\d+)=.*C.*)", {}, QStringLiteral("公式左侧为只有一个行号[R]，右面不能含有列号[C]")},
        {1, R"(^(C\d+)=.*R.*)", {}, QStringLiteral("公式左侧为只有一个列号[C]，右面不能含有行号[R]")},
        {1, R"(^(R\d+)=.*\1$)", {}, rowLoop},
        {1, R"(^(R\d+)=.*\1\D.*)", {}, rowLoop},
        {1, R"(^(C\d+)=.*\1$)", {}, columnLoop},
        {1, R"(^(C\d+)=.*\1\D.*)", {}, columnLoop},
        {1, R"(^(R\d+)(C\d+)=.*\1\(.*\2\).*)", {}, cellLoop},
        {1, R"(^(R\d+)(C\d+)=.*\1\(.*\2\D.*\).*)", {}, cellLoop},
        {1, R"(^(R\d+)(C\d+)=.*\(.*\1\)\2.*)", {}, cellLoop},
        {1, R"(^(R\d+)(C\d+)=.*\(.*\1\D.*\)\2.*)", {}, cellLoop},
        {1, R"(^(R\d+C\d+)=.*\1$)", {}, cellLoop},
        {1, R"(^(R\d+C\d+)=.*\1\D.*)", {}, cellLoop},
        {1, R"(^(R\d+)(C\d+)=.*\(.*\)\(.*\).*)", {}, QStringLiteral("不能处理双括号同时乘积公式")},
    };
    return rules + termRules();
}

QList<TRule> innerCheckRules()
{
    // Checks allow <, >, <= and >= as well as =, but refuse letters other than R and C and two
    // bracketed groups side by side.
    QList<TRule> rules{
        kNoReference,
        kZero,
        {1, R"(.*[ABD-QS-Z].*)", {}, QStringLiteral("公式中只允许存在'RC<>=()'及数字")},
        {1, R"(.*\(.*\)\(.*\).*)", {}, QStringLiteral("不能处理双括号同时乘积公式")},
    };
    return rules + termRules();
}

QList<TRule> crossCheckRules()
{
    // Cross checks need T, R and C, and every term must be T with eight digits followed by R. The
    // last rule replaces a whole relation of TnnnnnnnnRnCn sums with "1" and accepts only when
    // nothing else is left.
    const QString example = QStringLiteral(",标准公式如：T00000200R4C1>=T00000500R1C3");
    return {
        {0, "T", {}, QStringLiteral("公式中不存在T") + example},
        {0, "R", {}, QStringLiteral("公式中不存在R") + example},
        {0, "C", {}, QStringLiteral("公式中不存在C") + example},
        {0,
         R"(^T\d{8}R[^\+-]*((\+|-)T\d{8}R[^\+-]*)*(>=|<=|>|=|<)T\d{8}R[^\+-]*((\+|-)T\d{8}R[^\+-]*)*$)",
         {},
         QStringLiteral("T与R之间应该有八位数字,标准公式如：T00000200R4C1>=T00000500R1C3+T00000600R1C1")},
        {2, R"(T\d{8}R\d+C\d+((\+|-)T\d{8}R\d+C\d+)*(>=|<=|>|=|<)T\d{8}R\d+C\d+((\+|-)T\d{8}R\d+C\d+)*)",
         QStringLiteral("^1$"), QStringLiteral("公式存在错误")},
    };
}

const QRegularExpression kRelation(QStringLiteral("(>=|<=|>|=|<)"));
// A whole row or column: not part of a cell reference.
const QRegularExpression kLoneRow(QStringLiteral(R"((?<![\dT])R(\d+)(?![\dC]))"));
// A column is lone unless a digit comes before it, so the C of "R3C1" is not lone. A row is lone
// unless a digit or T comes before it or a digit or C follows it.
const QRegularExpression kLoneColumn(QStringLiteral(R"((?<!\d)C(\d+)(?!\d))"));
const QRegularExpression kCell(QStringLiteral(R"(R(\d+)C(\d+))"));

const TRptBlock* blockOf(const QList<TRptBlock>& blocks, int row, int column)
{
    // Returns the first block holding the position. A negative row or column matches any, so only
    // the other coordinate is tested.
    for (const TRptBlock& b : blocks)
        if ((row < 0 || (row >= b.top && row <= b.bottom)) && (column < 0 || (column >= b.left && column <= b.right)))
            return &b;
    return nullptr;
}

[[noreturn]] void missing(const QString& rptId, int row, int column)
{
    // A negative row or column leaves its number out of the message.
    throw ERptRefused(
        QStringLiteral("编号为%1的报表%2行%3列不存在")
            .arg(rptId, row < 0 ? QString() : QString::number(row), column < 0 ? QString() : QString::number(column)));
}

// "R1+..+R4" → "R1+R2+R3+R4", the same for columns, either direction.
QString expandRanges(QString text)
{
    static const QRegularExpression ranges[] = {
        QRegularExpression(QStringLiteral(R"((?<![\dT])R(\d+)\+\.+\+R(\d+)(?![\dC]))")),
        QRegularExpression(QStringLiteral(R"((?<!\d)C(\d+)\+\.+\+C(\d+)(?!\d))")),
    };
    // Rows are expanded before columns, and each pass matches from the start again after every
    // replacement until no range is left. "R4+..+R1" gives "R4+R3+R2+R1". A span over 10000 is
    // refused before any term is built.
    for (int k = 0; k < 2; ++k) {
        const QChar letter = k == 0 ? u'R' : u'C';
        for (QRegularExpressionMatch m = ranges[k].match(text); m.hasMatch(); m = ranges[k].match(text)) {
            const int from = m.captured(1).toInt(), to = m.captured(2).toInt();
            if (std::abs(to - from) > kLongestRange)
                throw ERptRefused(kWrong);
            QStringList terms;
            for (int i = from;; i += from <= to ? 1 : -1) {
                terms << letter + QString::number(i);
                if (i == to)
                    break;
            }
            text.replace(m.capturedStart(), m.capturedLength(), terms.join(QLatin1Char('+')));
        }
    }
    // A dot left over belongs to no recognized range, such as a decimal number or a range between
    // a row and a column, and is refused.
    if (text.contains(QLatin1Char('.')))
        throw ERptRefused(kWrong);
    return text;
}

// "R2(C1+C3)" → "(R2C1+R2C3)", "(R1-R3)C2" → "(R1C2-R3C2)".
QString expandIntersections(QString text)
{
    static const QRegularExpression rowFirst(QStringLiteral(R"((?<![\dT])R(\d+)\(([+-]?C\d+([+-]C\d+)*)\))"));
    static const QRegularExpression columnLast(QStringLiteral(R"(\(([+-]?R\d+([+-]R\d+)*)\)C(\d+)(?!\d))"));
    static const QRegularExpression term(QStringLiteral(R"(([+-]?)([RC])(\d+))"));
    // Each term in the bracket keeps its sign, and its number fills the missing side: with row
    // "2", "+C3" becomes "+R2C3".
    auto distribute = [](const QString& inner, const QString& row, const QString& column) {
        QString out;
        for (auto it = term.globalMatch(inner); it.hasNext();) {
            const QRegularExpressionMatch t = it.next();
            out += t.captured(1) + QLatin1Char('R') + (row.isEmpty() ? t.captured(3) : row) + QLatin1Char('C')
                + (column.isEmpty() ? t.captured(3) : column);
        }
        return QLatin1Char('(') + out + QLatin1Char(')');
    };
    // Row-first forms are expanded before column-last ones, and each loop matches from the start
    // after every replacement.
    for (QRegularExpressionMatch m = rowFirst.match(text); m.hasMatch(); m = rowFirst.match(text))
        text.replace(m.capturedStart(), m.capturedLength(), distribute(m.captured(2), m.captured(1), {}));
    for (QRegularExpressionMatch m = columnLast.match(text); m.hasMatch(); m = columnLast.match(text))
        text.replace(m.capturedStart(), m.capturedLength(), distribute(m.captured(1), {}, m.captured(3)));
    return text;
}

} // namespace

const QList<TRule>& Rules(TCheckType type)
{
    // The lists are built once. A type outside 0..2 is clamped to the nearest list.
    static const QList<TRule> lists[] = {innerFormulaRules(), innerCheckRules(), crossCheckRules()};
    return lists[std::clamp(int(type), 0, 2)];
}

QString Clean(const QString& text)
{
    // Uppercasing lets lower-case letters pass the rules. Only CR, LF and spaces are removed.
    QString out = text.toUpper();
    out.remove(QLatin1Char('\r'));
    out.remove(QLatin1Char('\n'));
    out.remove(QLatin1Char(' '));
    return out;
}

QString Problem(const QString& formula, TCheckType type)
{
    // The first rule that decides wins. A mode 2 rule accepts with an empty result when its
    // rewrite matches the target, and otherwise lets the next rule run. A formula that no rule
    // decides gets the general error.
    for (const TRule& rule : Rules(type)) {
        const QRegularExpression re(rule.pattern);
        if (rule.mode == 2) {
            QString replaced = formula;
            replaced.replace(re, QStringLiteral("1"));
            if (QRegularExpression(rule.target).match(replaced).hasMatch())
                return {};
            continue;
        }
        if (re.match(formula).hasMatch() == (rule.mode == 1))
            return rule.message;
    }
    return kWrong;
}

int IType(TCheckType type)
{
    // Stored ITYPE codes: 1 for inner formulas, 3 for inner checks and 4 for cross checks. Any
    // other value falls back to 1.
    switch (type) {
    case InnerFormula: return 1;
    case InnerCheck: return 3;
    case CrossCheck: return 4;
    }
    return 1;
}

QList<TFormula> Expand(const QString& formula, const QList<TRptBlock>& blocks, const QString& rptId)
{
    // Ranges are expanded before intersections, so a range inside brackets, such as
    // "R2(C1+..+C3)", is distributed over every column. The first relation found is the formula's
    // relation.
    const QString text = expandIntersections(expandRanges(formula));
    const QRegularExpressionMatch relation = kRelation.match(text);
    if (!relation.hasMatch())
        throw ERptRefused(kWrong);
    const bool rows = kLoneRow.match(text).hasMatch();
    const bool columns = kLoneColumn.match(text).hasMatch();
    // Mixing whole rows and whole columns leaves no single direction to expand, so it is refused.
    // With neither, the text is already cell references and stays one formula of type 0.
    if (rows && columns)
        throw ERptRefused(kWrong);
    if (!rows && !columns)
        return {TFormula{text, relation.captured(1), 0}};

    // One formula per cell of the target row (or column) inside the blocks.
    const QRegularExpression& lone = rows ? kLoneRow : kLoneColumn;
    // The first lone reference picks the target. Every column of each block spanning that row (or
    // every row, for columns) is collected once, in block order; with none, the row or column is
    // reported missing.
    const int target = lone.match(text).captured(1).toInt();
    QList<int> across;
    for (const TRptBlock& b : blocks)
        if (rows ? (target >= b.top && target <= b.bottom) : (target >= b.left && target <= b.right))
            for (int i = rows ? b.left : b.top; i <= (rows ? b.right : b.bottom); ++i)
                if (!across.contains(i))
                    across << i;
    if (across.isEmpty())
        missing(rptId, rows ? target : -1, rows ? -1 : target);
    QList<TFormula> out;
    // Each lone reference becomes a cell in the chosen column or row and must lie in some block.
    // With one block over rows 1..3 and columns 1..2, "R3=R1+R2" gives "R3C1=R1C1+R2C1" and
    // "R3C2=R1C2+R2C2", both of type 1.
    for (const int other : std::as_const(across)) {
        QString expression;
        int last = 0;
        for (auto it = lone.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const int n = m.captured(1).toInt();
            const int row = rows ? n : other, column = rows ? other : n;
            if (!blockOf(blocks, row, column))
                missing(rptId, row, column);
            expression += text.mid(last, m.capturedStart() - last) + QStringLiteral("R%1C%2").arg(row).arg(column);
            last = m.capturedEnd();
        }
        expression += text.mid(last);
        out << TFormula{expression, relation.captured(1), rows ? 1 : 2};
    }
    return out;
}

QList<TElement> Elements(const QString& expression, const QString& rptId)
{
    // Each side is consumed from the front, one anchored element at a time, and text that does not
    // start with an element is refused. The left side is type 0 and the right type 1; a reference
    // without T belongs to rptId. "(R2C1+R3C1)" gives "(R2C1", with the bracket as prefix, and
    // "+R3C1)", with its sign and the closing bracket.
    static const QRegularExpression element(QStringLiteral(R"(^(\+|-)?(\()?(?:T(\d{8}))?R(\d+)C(\d+)(\)?))"));
    const QRegularExpressionMatch relation = kRelation.match(expression);
    if (!relation.hasMatch())
        throw ERptRefused(kWrong);
    const QString sides[] = {expression.left(relation.capturedStart()), expression.mid(relation.capturedEnd())};
    QList<TElement> out;
    for (int type = 0; type < 2; ++type) {
        QString rest = sides[type];
        while (!rest.isEmpty()) {
            const QRegularExpressionMatch m = element.match(rest);
            if (!m.hasMatch())
                throw ERptRefused(kWrong);
            out << TElement{type,
                            m.captured(3).isEmpty() ? rptId : m.captured(3),
                            m.captured(4).toInt(),
                            m.captured(5).toInt(),
                            m.captured(2),
                            m.captured(6),
                            m.captured(1),
                            m.captured(0)};
            rest = rest.mid(m.capturedLength());
        }
    }
    return out;
}

} // namespace RptFormulas

using namespace RptFormulas;

QList<TRptBlock> TRptFormulaStore::Blocks(const QString& rptId) const { return TSubTableStore(m_db).Blocks(rptId); }

QList<TCheckRuleRow> TRptFormulaStore::ListRules(const QString& rptId) const
{
    // CHECKID is text: ordered by its number, so rule 10 follows rule 9.
    QSqlQuery q = ExecSql(m_db,
                          QStringLiteral("SELECT CHECKID, CHECKRULE, CHECKTYPE FROM RPTCHECKRULE WHERE RPTID = ? AND "
                                         "VERSION = ? ORDER BY RPTID, length(CHECKID), CHECKID"),
                          {rptId, kVersion});
    QList<TCheckRuleRow> out;
    while (q.next())
        out << TCheckRuleRow{q.value(0).toInt(), q.value(1).toString(), q.value(2).toInt()};
    return out;
}

void TRptFormulaStore::deleteRows(const QString& rptId, int checkId)
{
    // CHECKID is stored as text in all four tables, so the number is bound as text.
    for (const char* table : {"RPTCHECKRULE", "RPTCHECKRULERELATETABLE", "RPTFORMULA", "RPTFORMULAELEMENT"})
        ExecSql(m_db, QStringLiteral("DELETE FROM %1 WHERE RPTID = ? AND CHECKID = ?").arg(QLatin1String(table)),
                {rptId, QString::number(checkId)});
}

void TRptFormulaStore::DeleteRule(const QString& rptId, int checkId)
{
    TLoggedAction action(m_db);
    deleteRows(rptId, checkId);
    action.note(DesignChangeEntry(QStringLiteral("RPTCHECKRULE"), QStringLiteral("公式"), QStringLiteral("删除记录"),
                                  rptId + QLatin1Char(' ') + QString::number(checkId)));
    action.commit();
}

int TRptFormulaStore::SaveRule(const QString& rptId, int checkId, const QString& text, TCheckType type)
{
    const QString rule = Clean(text);
    // A rule that is empty after cleaning saves nothing and returns 0.
    if (rule.isEmpty())
        return 0;
    if (const QString problem = Problem(rule, type); !problem.isEmpty())
        throw ERptRefused(problem);

    // Every reference must lie in a block of its sub-table.
    QHash<QString, QList<TRptBlock>> blocks;
    // Blocks are loaded once per sub-table id and kept for the whole save. The returned reference
    // points into the hash.
    auto blocksOf = [&](const QString& id) -> const QList<TRptBlock>& {
        if (!blocks.contains(id))
            blocks.insert(id, Blocks(id));
        return blocks[id];
    };
    QStringList related;
    static const QRegularExpression reference(QStringLiteral(R"((?:T(\d{8}))?R(\d+)C(\d+))"));
    // All checks run before the action opens. References with T are gathered once each, in
    // first-seen order, as related tables. Every reference, with or without T, must lie in a block
    // of its table.
    const QList<TFormula> formulas = Expand(rule, blocksOf(rptId), rptId);
    for (const TFormula& f : formulas)
        for (auto it = reference.globalMatch(f.expression); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const QString table = m.captured(1).isEmpty() ? rptId : m.captured(1);
            if (!m.captured(1).isEmpty() && !related.contains(table))
                related << table;
            if (!blockOf(blocksOf(table), m.captured(2).toInt(), m.captured(3).toInt()))
                missing(table, m.captured(2).toInt(), m.captured(3).toInt());
        }

    TLoggedAction action(m_db);
    // A check id of 0 or below takes one more than the highest purely numeric id of up to nine
    // digits, or 1 for the first rule. Ids that are not numbers are ignored.
    if (checkId <= 0)
        checkId = QueryValue(m_db,
                             QStringLiteral("SELECT COALESCE(MAX(CAST(CHECKID AS integer)), 0) + 1 FROM RPTCHECKRULE "
                                            "WHERE RPTID = ? AND CHECKID ~ '^[0-9]{1,9}$'"),
                             {rptId})
                      .toInt();
    const QString id = QString::number(checkId);
    // The rule's old rows are deleted in all four tables first, so saving under an existing id
    // replaces it.
    deleteRows(rptId, checkId);
    ExecSql(m_db,
            QStringLiteral("INSERT INTO RPTCHECKRULE (RPTID, VERSION, CHECKID, CHECKRULE, CHECKTYPE) "
                           "VALUES (?, ?, ?, ?, ?)"),
            {rptId, kVersion, id, rule, QString::number(int(type))});
    for (int i = 0; i < related.size(); ++i)
        ExecSql(m_db,
                QStringLiteral("INSERT INTO RPTCHECKRULERELATETABLE (RPTID, VERSION, CHECKID, ID, TABLENAME, "
                               "TABLEVERSION) VALUES (?, ?, ?, ?, ?, ?)"),
                {rptId, kVersion, id, QString::number(i + 1), related[i], kVersion});
    // Formulas are numbered from 1 and point to the rule through PARENTID. Cross checks always
    // store FTYPE 0.
    for (int f = 0; f < formulas.size(); ++f) {
        const TFormula& formula = formulas[f];
        const QString formulaId = QString::number(f + 1);
        ExecSql(m_db,
                QStringLiteral("INSERT INTO RPTFORMULA (RPTID, VERSION, CHECKID, FORMULAID, EXPRESSION, RELATION, "
                               "ITYPE, FTYPE, PARENTID, ORIGINEXPRESSION) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, '')"),
                {rptId, kVersion, id, formulaId, formula.expression, formula.relation, QString::number(IType(type)),
                 QString::number(type == CrossCheck ? 0 : formula.ftype), id});
        const QList<TElement> elements = Elements(formula.expression, rptId);
        for (int e = 0; e < elements.size(); ++e) {
            const TElement& el = elements[e];
            const TRptBlock* b = blockOf(blocksOf(el.table), el.row, el.column);
            // Block coordinates become sheet positions: in a block with top 1 drawn from sheet row
            // 5, R3 is stored as row 7. Without a block the number is kept.
            const int sheetRow = b ? b->startRow + el.row - b->top : el.row;
            const int sheetColumn = b ? b->startColumn + el.column - b->left : el.column;
            ExecSql(m_db,
                    QStringLiteral("INSERT INTO RPTFORMULAELEMENT (RPTID, VERSION, CHECKID, FORMULAID, TYPE, ID, "
                                   "TABLENAME, ROWID, COLID, PREFIX, POSTFIX, OPERATOR, EXPRESSION) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {rptId, kVersion, id, formulaId, QString::number(el.type), QString::number(e + 1), el.table,
                     sheetRow, sheetColumn, TextValue(el.prefix), TextValue(el.postfix), TextValue(el.op),
                     el.expression});
        }
    }
    action.note(DesignChangeEntry(QStringLiteral("RPTCHECKRULE"), QStringLiteral("公式"), QStringLiteral("修改记录"),
                                  rptId + QLatin1Char(' ') + id));
    action.commit();
    return checkId;
}

QString RptFormulas::PickReferences(const TSheet& sheet, const TCellRange& selection, TPickMode mode)
{
    static const QRegularExpression tag(QStringLiteral("^@(\\d+)\\.(\\d+)$"));
    QStringList picked;
    // Scans the selection's rows, then its columns. Only cells whose tag reads "@row.column"
    // count, and each reference is kept once, in first-seen order. Tags @2.1 and @2.3 give "R2"
    // when picking rows and "R2C1+R2C3" when picking cells.
    for (int row = selection.row1; row <= selection.row2; ++row)
        for (int col = selection.col1; col <= selection.col2; ++col) {
            const TCellData* cell = sheet.isCell(col, row) ? sheet.cell(col, row) : nullptr;
            const QRegularExpressionMatch m = cell ? tag.match(cell->tag) : QRegularExpressionMatch();
            if (!m.hasMatch())
                continue;
            const QString ref = mode == PickRows ? QStringLiteral("R") + m.captured(1)
                : mode == PickColumns            ? QStringLiteral("C") + m.captured(2)
                                                 : QStringLiteral("R%1C%2").arg(m.captured(1), m.captured(2));
            if (!picked.contains(ref))
                picked << ref;
        }
    return picked.join(QLatin1Char('+'));
}
