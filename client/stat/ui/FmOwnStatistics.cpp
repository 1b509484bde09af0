/*
 * Builds a dialog with one button for each entry of kStatistics, two to a row; each button calls
 * RunStatFunction with the form's database, its function number and its kind. InstallOwnStatistics
 * registers the launcher's statistics command so that it opens this dialog modally.
 */
#include "client/stat/ui/FmOwnStatistics.h"

#include "client/shell/DMComPty.h"
#include "client/shell/LauncherCommands.h"
#include "client/shell/ui/FrmFlashJacket.h"
#include "client/stat/StatTable.h"
#include "client/stat/ui/StatWindows.h"

#include <QGridLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// kind refers to one of the StatKind strings, which outlive this table, so copying an entry into a
// lambda stays valid.
struct TOwnStatistic {
    int function;
    const char* caption;
    const QString& kind;
};

const TOwnStatistic kStatistics[] = {
    {StatFunction::MemberSeveralOrgs, "党员信息组合统计", StatKind::Member},
    {StatFunction::MemberRandom, "党员信息随机统计", StatKind::Member},
    {StatFunction::MemberDynamic, "党员动态统计", StatKind::Member},
    {StatFunction::ApplicantSeveralOrgs, "申请入党人组合统计", StatKind::Applicant},
    {StatFunction::ApplicantRandom, "申请入党人随机统计", StatKind::Applicant},
    {StatFunction::OrgCombined, "党组织信息组合统计", StatKind::Org},
    {StatFunction::OrgRandom, "党组织信息随机统计", StatKind::Org},
};

} // namespace

TFmOwnStatistics::TFmOwnStatistics(QSqlDatabase db, QWidget* parent) : TFmBasicForm(parent), m_db(std::move(db))
{
    setObjectName(QStringLiteral("TFmOwnStatistics"));
    setWindowTitle(QStringLiteral("统计分析"));
    auto* grid = new QGridLayout;
    int row = 0;
    for (const TOwnStatistic& s : kStatistics) {
        auto* button = new QPushButton(QString::fromUtf8(s.caption), this);
        // FunctionButton finds the button by this btn<function> object name.
        button->setObjectName(QStringLiteral("btn%1").arg(s.function));
        button->setProperty("function", s.function);
        connect(button, &QPushButton::clicked, this, [this, s] { RunStatFunction(m_db, s.function, s.kind, this); });
        // Entries fill two columns in order: the seventh entry, index 6, lands in row 3, column 0.
        grid->addWidget(button, row / 2, row % 2);
        ++row;
    }
    auto* close = new QPushButton(QStringLiteral("关  闭"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(close, 0, Qt::AlignRight);
}

QPushButton* TFmOwnStatistics::FunctionButton(int functionId) const
{
    return findChild<QPushButton*>(QStringLiteral("btn%1").arg(functionId));
}

void InstallOwnStatistics()
{
    TfrmFlashJacket::SetOpener(LauncherCommand::Statistics, [](QWidget* owner) {
        // The window lives on the stack for the modal exec and is destroyed when it closes.
        TFmOwnStatistics window(ADOConParty(), owner);
        window.exec();
    });
}
