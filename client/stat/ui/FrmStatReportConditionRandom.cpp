/*
 * Keeps a list of conditions, each shown as a row with a check box, next to a fixed filter given
 * by the caller. New conditions come from the condition dialog. Only the ticked rows, together
 * with m_filter, go to TStatCounter, which counts the records, counts them by a grouping field for
 * a result window, or builds the query behind the roster window. m_conditions is indexed by row
 * position, so rows have to be added through AddCondition to stay paired with their conditions.
 */
#include "client/stat/ui/FrmStatReportConditionRandom.h"

#include "client/query/SQLBuilder.h"
#include "client/report/roster/ui/FmRoster.h"
#include "client/report/workbook/Workbook.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/stat/ui/FrmStatReportCondition.h"
#include "client/stat/ui/FrmStatReportShow.h"
#include "common/errors/VarnelError.h"

#include <QBoxLayout>
#include <QListWidget>
#include <QPushButton>

TFrmStatReportConditionRandom::TFrmStatReportConditionRandom(QSqlDatabase db, const QString& kind,
                                                             TConditionList filter, QWidget* parent)
    : TFmBasicForm(parent), m_db(std::move(db)), m_kind(kind), m_filter(std::move(filter))
{
    setWindowTitle(QStringLiteral("随机统计"));
    setObjectName(QStringLiteral("FrmStatReportConditionRandom"));
    auto* layout = new QVBoxLayout(this);
    lstConditions = new QListWidget(this);
    layout->addWidget(lstConditions, 1);
    auto* buttons = new QHBoxLayout;
    btnAdd = AddCommandButton(this, buttons, "btnAdd", QStringLiteral("增加条件"));
    btnRun = AddCommandButton(this, buttons, "btnRun", QStringLiteral("统  计"));
    btnByUnit = AddCommandButton(this, buttons, "btnByUnit", QStringLiteral("按单位统计"));
    btnByBranch = AddCommandButton(this, buttons, "btnByBranch", QStringLiteral("按支部统计"));
    btnRoster = AddCommandButton(this, buttons, "btnRoster", QStringLiteral("名册打印"));
    btnClose = AddCommandButton(this, buttons, "btnClose", QStringLiteral("关  闭"));
    layout->addLayout(buttons);
    // The unit button is hidden for the Org kind; the branch button stays.
    btnByUnit->setVisible(kind != StatKind::Org);
    connect(btnAdd, &QPushButton::clicked, this, [this] {
        TFrmStatReportCondition dialog(m_db, m_kind, this);
        if (dialog.exec() == QDialog::Accepted)
            AddCondition(dialog.Condition());
    });
    connect(btnRun, &QPushButton::clicked, this, [this] { Count(); });
    connect(btnByUnit, &QPushButton::clicked, this, [this] { CountGrouped(false); });
    connect(btnByBranch, &QPushButton::clicked, this, [this] { CountGrouped(true); });
    connect(btnRoster, &QPushButton::clicked, this, [this] { PrintRoster(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
}

void TFrmStatReportConditionRandom::AddCondition(const TCellCondition& condition, bool ticked)
{
    // The condition is stored at the same index as its new row, and TickedConditions depends on
    // this pairing.
    m_conditions.push_back(condition);
    // The stored shown text is used when there is one; otherwise the text is built from the
    // condition.
    auto* entry = new QListWidgetItem(condition.ShownText.isEmpty() ? condition.DescribedText() : condition.ShownText,
                                      lstConditions);
    entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
    entry->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

std::vector<TCellCondition> TFrmStatReportConditionRandom::TickedConditions() const
{
    std::vector<TCellCondition> out;
    // Rows are walked in display order, so the result keeps the order in which the conditions were
    // added.
    for (int i = 0; i < lstConditions->count(); ++i)
        if (lstConditions->item(i)->checkState() == Qt::Checked)
            out.push_back(m_conditions[size_t(i)]);
    return out;
}

void TFrmStatReportConditionRandom::PrintRoster()
{
    // The roster of the records the ticked conditions count.
    std::unique_ptr<TSQLBuilder> builder;
    try {
        // If RecordsBuilder throws EVarnelError, the message asks for complete conditions and adds
        // the error text. The roster opens only once a builder exists.
        builder = TStatCounter(m_db).RecordsBuilder(m_kind, TickedConditions(), m_filter);
    } catch (const EVarnelError& e) {
        ShowInfo(this, QStringLiteral("请选择完整的条件后再统计！") + QLatin1Char('\n') + e.message());
        return;
    }
    RunRoster(this, m_db, m_kind, *builder);
}

std::optional<double> TFrmStatReportConditionRandom::Count()
{
    try {
        // The count is formatted with 'g' and 12 significant digits, so a count of 12345 prints as
        // "12345" and not in exponent form.
        const double n = TStatCounter(m_db).CountRecords(m_kind, TickedConditions(), m_filter);
        // The message says number of organizations for the Org kind and number of people
        // otherwise.
        ShowInfo(this,
                 QStringLiteral("统计完成,")
                     + (m_kind == StatKind::Org ? QStringLiteral("党组织数") : QStringLiteral("人数"))
                     + QStringLiteral("为：") + QString::number(n, 'g', 12));
        return n;
    } catch (const EDatabaseError& e) {
        ShowFailure(this, QStringLiteral("统计失败！"), e);
    } catch (const EVarnelError& e) {
        ShowInfo(this, QStringLiteral("请选择完整的条件后再统计！") + QLatin1Char('\n') + e.message());
    }
    return std::nullopt;
}

void TFrmStatReportConditionRandom::CountGrouped(bool byBranch)
{
    std::vector<std::pair<QString, double>> rows;
    try {
        // byBranch selects D01.D0101 as the grouping field, and otherwise A01.A0162 is used. Each
        // pair that comes back is a group name and its count.
        rows = TStatCounter(m_db).CountGrouped(
            m_kind, byBranch ? QStringLiteral("D01.D0101") : QStringLiteral("A01.A0162"), TickedConditions(), m_filter);
    } catch (const EVarnelError& e) {
        ShowFailure(this, QStringLiteral("统计失败！"), e);
        return;
    }
    // With no groups, a message is shown and no window opens.
    if (rows.empty()) {
        ShowInfo(this, QStringLiteral("没有统计的数据！"));
        return;
    }
    // Builds a one-column result in which each group becomes a row title with its count as the
    // only cell; three groups give a table of three rows and one column.
    TStatResult result;
    result.Title = QStringLiteral("随机统计");
    result.ColumnTitles << QStringLiteral("counts");
    for (const auto& [name, n] : rows) {
        result.RowTitles << name;
        result.Cells.push_back({n});
    }
    TWorkbook book = StatResultWorkbook(result, {});
    // Relabels one cell of the built workbook with the name heading that fits the chosen grouping.
    book.SetCellText(1, 1, 0, byBranch ? QStringLiteral("支部名称") : QStringLiteral("单位名称"));
    TFrmStatReportShow show(result.Title, book, this);
    show.exec();
}
