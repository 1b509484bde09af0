/*
 * Shows the outcome of running the check rules over a list. Each rule that found records or failed
 * gets a radio button and a count, alongside the text report and buttons to correct, export and
 * close. Prepare runs the rules under a progress dialog and builds the grid. modify opens the
 * chosen rule's records through the opener, then runs that rule again to refresh its count and the
 * report. RunCheckWindow gives a window a copy of the caller's list query and shows it modally.
 */
#include "client/check/ui/FmInfoCheckError.h"

#include "client/query/SQLBuilder.h"
#include "client/records/ui/FmInforAggregateSheet.h"
#include "client/shell/ui/MessageBoxes.h"
#include "common/config/ProgramDir.h"
#include "common/errors/VarnelError.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The number of rules in a grid column before wrapping. For example, the 13th rule (index 12) goes
// to row 0 of column 1, in grid cells 2 and 3.
constexpr int kRowsPerColumn = 12;

} // namespace

TFmInfoCheckError::TFmInfoCheckError(QSqlDatabase db, TResultOpener opener, QWidget* parent)
    : TFmBasicForm(parent), m_db(std::move(db)), m_opener(std::move(opener))
{
    setObjectName(QStringLiteral("TFmInfoCheckError"));
    setWindowTitle(QStringLiteral("校核结果"));
    // The dialog is held in a member, so code can replace how the export path is chosen.
    ChooseSaveFile = [](QWidget* owner, const QString& proposed) {
        return QFileDialog::getSaveFileName(owner, QStringLiteral("导  出"), proposed,
                                            QStringLiteral("文本文件(*.txt)"));
    };
    auto* root = new QVBoxLayout(this);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setWidget(new QWidget(m_scroll));
    // The grid belongs to the scroll area's widget; Prepare finds it again through layout().
    new QGridLayout(m_scroll->widget());
    root->addWidget(m_scroll);
    MemoReport = new QPlainTextEdit(this);
    MemoReport->setObjectName(QStringLiteral("MemoReport"));
    MemoReport->setReadOnly(true);
    MemoReport->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnModify = AddCommandButton(this, buttons, "btnModify", QStringLiteral("修  改"));
    btnExport = AddCommandButton(this, buttons, "btnExport", QStringLiteral("导  出"));
    btnClose = AddCommandButton(this, buttons, "btnClose", QStringLiteral("关  闭"));
    root->addLayout(buttons);
    connect(btnModify, &QPushButton::clicked, this, &TFmInfoCheckError::modify);
    connect(btnExport, &QPushButton::clicked, this, &TFmInfoCheckError::exportReport);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    resize(720, 480);
}

TFmInfoCheckError::~TFmInfoCheckError() = default;

void TFmInfoCheckError::SetCheckBuilder(std::unique_ptr<TSQLBuilder> builder) { m_builder = std::move(builder); }

bool TFmInfoCheckError::Prepare(const QString& business)
{
    m_business = business;
    // Prepare needs the list query handed over by SetCheckBuilder.
    if (!m_builder)
        throw EVarnelError(QStringLiteral("信息校核没有列表的查询！"));
    {
        // The progress dialog exists only in this block, so it closes before any message box. The
        // override cursor is restored on both the normal and the exception path, and the exception
        // still reaches the caller.
        QProgressDialog progress(QStringLiteral("正在检查数据，请稍候......"), QString(), 0, 1, parentWidget());
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(0);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            m_result = RunCheckRules(m_db, *m_builder, business, m_orgCode, [&progress](int at, int count) {
                // The maximum is at least 1, which keeps the range non-empty when the count is 0.
                progress.setMaximum(qMax(1, count));
                progress.setValue(at);
                QApplication::processEvents();
            });
        } catch (...) {
            QApplication::restoreOverrideCursor();
            throw;
        }
        QApplication::restoreOverrideCursor();
    }
    MemoReport->setPlainText(m_result.Report.join(QLatin1Char('\n')));
    // With no findings the grid is not built, and false tells RunCheck not to show the window.
    if (!m_result.HasFindings()) {
        ShowInfo(parentWidget(), QStringLiteral("没有查出错误！"));
        return false;
    }
    auto* grid = static_cast<QGridLayout*>(m_scroll->widget()->layout());
    m_findings.clear();
    // m_findings points into m_result's lists, so those lists must keep their elements while the
    // window is open. Findings come first and failures after, which sets the order of the buttons.
    for (TCheckFinding& f : m_result.Found)
        m_findings << &f;
    for (TCheckFinding& f : m_result.Failed)
        m_findings << &f;
    for (int n = 0; n < m_findings.size(); ++n) {
        const TCheckFinding& f = *m_findings[n];
        auto* button = new QRadioButton(f.Rule.Intro.isEmpty() ? f.Rule.Id : f.Rule.Intro, m_scroll->widget());
        button->setObjectName(QStringLiteral("RB_") + f.Rule.Id);
        button->setToolTip(f.Rule.ErrorText);
        // A failed rule shows "失败" in red with its failure as tooltip; any other rule shows its
        // record count in blue.
        auto* label =
            new QLabel(f.Failed() ? QStringLiteral("失败") : QString::number(f.Records.size()), m_scroll->widget());
        label->setObjectName(QStringLiteral("LB_") + f.Rule.Id);
        label->setToolTip(f.Failed() ? f.Failure : f.Rule.ErrorText);
        label->setStyleSheet(f.Failed() ? QStringLiteral("color: red") : QStringLiteral("color: blue"));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setMinimumWidth(40);
        // Further rules start new columns to the right.
        const int row = n % kRowsPerColumn;
        const int column = n / kRowsPerColumn;
        grid->addWidget(button, row, column * 2);
        grid->addWidget(label, row, column * 2 + 1);
        // RuleButtons, CountLabels and m_findings share one index, and modify relies on that.
        RuleButtons << button;
        CountLabels << label;
    }
    if (!RuleButtons.isEmpty())
        RuleButtons.first()->setChecked(true);
    return true;
}

void TFmInfoCheckError::RunCheck(const QString& business)
{
    if (Prepare(business))
        exec();
}

int TFmInfoCheckError::checkedIndex() const
{
    for (int i = 0; i < RuleButtons.size(); ++i)
        if (RuleButtons[i]->isChecked())
            return i;
    return -1;
}

void TFmInfoCheckError::modify()
{
    // With no rule chosen, or no opener given, the button does nothing.
    const int i = checkedIndex();
    if (i < 0 || !m_opener)
        return;
    TCheckFinding& f = *m_findings[i];
    // A failed rule has no records to open, so its failure is shown instead.
    if (f.Failed() || !f.Builder) {
        ShowInfo(this, QStringLiteral("校核规则“%1”执行失败：%2").arg(f.Rule.Intro, f.Failure));
        return;
    }
    // The opener's count stays only if running the rule again fails; otherwise the fresh record
    // count replaces it.
    int remaining = m_opener(this, f);
    // The records corrected in the list are gone from the rule's finding,
    // and so from the report the window saves.
    try {
        f.Records = FindRecords(m_db, *f.Builder, m_business);
        remaining = int(f.Records.size());
    } catch (const EVarnelError& e) {
        ShowFailure(this, QStringLiteral("校核规则“%1”执行失败：%2").arg(f.Rule.Intro, e.message()), e);
    }
    // The report is rebuilt from the whole result, so the saved text matches the updated records.
    m_result.Report = CheckReport(m_result);
    MemoReport->setPlainText(m_result.Report.join(QLatin1Char('\n')));
    CountLabels[i]->setText(QString::number(remaining));
}

void TFmInfoCheckError::exportReport()
{
    // Proposes a file in a fixed folder under the program directory, creating the folder when
    // absent. The name is built from the title, the business and the current time.
    const QString folder = QDir(ProgramDir()).filePath(QStringLiteral("信息输出/信息查错"));
    QDir().mkpath(folder);
    const QString proposed =
        QDir(folder).filePath(CheckReportFileName(m_title, m_business, QDateTime::currentDateTime()));
    QString path = ChooseSaveFile(this, proposed);
    if (path.isEmpty())
        return;
    // A name without ".txt" gets it appended, so "result" becomes "result.txt", while "a.TXT"
    // stays as it is.
    if (!path.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive))
        path += QStringLiteral(".txt");
    try {
        SaveCheckReport(path, m_result.Report);
    } catch (const EVarnelError& e) {
        ShowFailure(this, QStringLiteral("导出失败!"), e);
        return;
    }
    ShowInfo(this, QStringLiteral("查错结果已保存到“%1”。").arg(QDir::toNativeSeparators(path)));
}

// Builds the window on the stack with its own copy of the list query and runs it. EVarnelError
// from the rules becomes a failure message to the owner, and the window is gone once this returns.
void RunCheckWindow(QWidget* owner, QSqlDatabase db, const QString& business, const TSQLBuilder& listBuilder,
                    const QString& orgCode, const QString& title, TFmInfoCheckError::TResultOpener opener)
{
    TFmInfoCheckError window(std::move(db), std::move(opener), owner);
    window.SetCheckBuilder(listBuilder.Clone());
    window.SetCheckOrgCode(orgCode);
    window.SetCheckTitle(title);
    try {
        window.RunCheck(business);
    } catch (const EVarnelError& e) {
        ShowFailure(owner, QStringLiteral("信息校核失败!"), e);
    }
}

// Shows only the table tabs whose tooltip names one of the sets, then makes the first shown tab
// current. Names split on commas, semicolons, plus signs and whitespace and compare in upper case,
// so "c01; a14" keeps tabs C01 and A14. A null sheet or a text with no names leaves the tabs as
// they are.
void ShowOnlyRuleSets(TfmInforAggregateSheet* sheet, const QString& sets)
{
    static const QRegularExpression separators(QStringLiteral("[,;+\\s]+"));
    const QStringList names = sets.toUpper().split(separators, Qt::SkipEmptyParts);
    if (!sheet || names.isEmpty())
        return;
    QString first;
    for (int i = 0; i < sheet->PgCtrlTable->count(); ++i) {
        const QString table = sheet->PgCtrlTable->tabToolTip(i).toUpper();
        const bool shown = names.contains(table);
        sheet->PgCtrlTable->setTabVisible(i, shown);
        if (shown && first.isEmpty())
            first = table;
    }
    if (!first.isEmpty())
        sheet->SetCurrentTable(first);
}
