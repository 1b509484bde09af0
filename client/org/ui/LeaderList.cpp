/*
 * Shows one organization's leadership candidates as a list of rows with tick boxes and, on OK,
 * adds the ticked ones through AddLeaders. The constructor reads the candidates once into
 * m_candidates and makes one row per candidate in the same order, so row i stands for
 * m_candidates[i]; confirm relies on that. OpenLeaderList runs the dialog modally and reports
 * m_added, which only confirm sets.
 */
#include "client/org/ui/LeaderList.h"

#include "client/shell/ui/MessageBoxes.h"
#include "common/errors/VarnelError.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TLeaderList::TLeaderList(QSqlDatabase db, QString orgCode, QWidget* parent)
    : TFmBasicForm(parent), m_db(std::move(db)), m_orgCode(std::move(orgCode))
{
    setObjectName(QStringLiteral("TLeaderList"));
    setWindowTitle(QStringLiteral("班子成员列表"));
    resize(600, 420);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("lvLeaders"));
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({QStringLiteral("人员姓名"), QStringLiteral("职务名称"), QStringLiteral("职务级别")});
    m_list->setColumnWidth(0, 150);
    m_list->setColumnWidth(1, 200);
    m_list->setColumnWidth(2, 200);
    m_ok = new QPushButton(QStringLiteral("确  定"), this);
    m_ok->setObjectName(QStringLiteral("btnOk"));
    auto* cancel = new QPushButton(QStringLiteral("取  消"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    // Neither button turns into the default button when it gets focus.
    for (QPushButton* b : {m_ok, cancel})
        b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);

    // Rows are made in the candidates' order and the list is not sorted, so a row's index stays
    // the index of its candidate.
    m_candidates = LeaderCandidates(m_db, m_orgCode);
    for (const TLeaderCandidate& c : m_candidates) {
        auto* item = new QTreeWidgetItem(m_list, {c.Name, c.PostText, c.LevelText});
        item->setCheckState(0, Qt::Unchecked);
    }
    // A click anywhere on a row ticks it or takes the tick away.
    connect(m_list, &QTreeWidget::itemClicked, this, [](QTreeWidgetItem* item, int column) {
        // Column 0 holds the check box itself, so only clicks in the other columns flip the tick
        // here.
        if (column != 0)
            item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
    connect(m_ok, &QPushButton::clicked, this, &TLeaderList::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TLeaderList::OpenLeaderList(QSqlDatabase db, const QString& orgCode, QWidget* owner)
{
    TLeaderList window(std::move(db), orgCode, owner);
    // m_added stays false when the dialog is cancelled or closed, since only confirm sets it.
    window.exec();
    return window.m_added;
}

void TLeaderList::confirm()
{
    QList<TLeaderCandidate> chosen;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        if (m_list->topLevelItem(i)->checkState(0) == Qt::Checked)
            chosen << m_candidates.at(i);
    // With nothing ticked the dialog stays open after the notice.
    if (chosen.isEmpty()) {
        ShowInfo(this, QStringLiteral("请至少选中一个用户！"));
        return;
    }
    TLeadersAdded result;
    // A failed add keeps the dialog open, with nothing marked as added.
    try {
        result = AddLeaders(m_db, m_orgCode, chosen);
    } catch (const EVarnelError& e) {
        ShowFailure(this, QStringLiteral("班子成员添加失败！"), e);
        return;
    }
    // Each message of the result is shown as its own notice before the dialog closes.
    for (const QString& message : LeadersAddedMessages(result))
        ShowInfo(this, message);
    // The dialog is accepted either way, but the caller sees true only when at least one row was
    // really added.
    m_added = !result.Added.isEmpty();
    accept();
}
