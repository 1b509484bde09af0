/*
 * A dialog that moves an organization under another one within the current user's scope. Both
 * trees are filled from that scope. Choosing a destination proposes the three-character section
 * for the new code. confirm checks the choice through OrgInnerTransferRefusal, asks the user and
 * calls MoveOrganization. A successful move sets m_transferDone and reloads the trees.
 */
#include "client/org/ui/FmOrgInnerTransfer.h"

#include "client/org/OrgInnerTransfer.h"
#include "client/rights/ui/OrgScopeTree.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/structure/ui/FastTreeView.h"
#include "common/errors/VarnelError.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

QString chosenCode(const TFastTreeView* tree)
{
    // The current node's Id is passed on as the organization code; without a current node the
    // result is empty.
    return tree->CurrentNodeData() ? tree->CurrentNodeData()->Id : QString();
}
QString chosenName(const TFastTreeView* tree)
{
    return tree->CurrentNodeData() ? tree->CurrentNodeData()->Text : QString();
}

} // namespace

TFmOrgInnerTransfer::TFmOrgInnerTransfer(QSqlDatabase db, QWidget* parent) : TFmBasicForm(parent), m_db(std::move(db))
{
    setObjectName(QStringLiteral("TFmOrgInnerTransfer"));
    setWindowTitle(QStringLiteral("内部整建制转移"));
    resize(760, 560);
    m_source = new TFastTreeView(this);
    m_source->setObjectName(QStringLiteral("tvSource"));
    m_destination = new TFastTreeView(this);
    m_destination->setObjectName(QStringLiteral("tvDestination"));
    for (TFastTreeView* tree : {m_source, m_destination}) {
        tree->setHeaderHidden(true);
        tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    }
    m_section = new QLineEdit(this);
    m_section->setObjectName(QStringLiteral("edtSection"));
    m_section->setMaxLength(3);
    // A section holds what organization codes hold: digits and capitals.
    m_section->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Z]{0,3}")), m_section));
    m_ok = new QPushButton(QStringLiteral("确  定"), this);
    m_ok->setObjectName(QStringLiteral("btnOk"));
    auto* close = new QPushButton(QStringLiteral("关  闭"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    for (QPushButton* b : {m_ok, close})
        b->setAutoDefault(false);

    auto* trees = new QGridLayout;
    trees->addWidget(new QLabel(QStringLiteral("被转移党组织"), this), 0, 0);
    trees->addWidget(new QLabel(QStringLiteral("目的党组织"), this), 0, 1);
    trees->addWidget(m_source, 1, 0);
    trees->addWidget(m_destination, 1, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("新代码(最后三位)"), this));
    bottom->addWidget(m_section);
    bottom->addStretch();
    bottom->addWidget(m_ok);
    bottom->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(trees, 1);
    layout->addLayout(bottom);

    // Each change of destination replaces the section with a fresh proposal.
    connect(m_destination, &QTreeWidget::currentItemChanged, this, [this] { destinationChosen(); });
    connect(m_ok, &QPushButton::clicked, this, &TFmOrgInnerTransfer::confirm);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    loadTrees();
}

TFmOrgInnerTransfer::~TFmOrgInnerTransfer()
{
    // The trees clear themselves as they go; the window that listens is half
    // gone by then.
    m_destination->disconnect(this);
}

void TFmOrgInnerTransfer::loadTrees()
{
    // Both trees come from the same scope of the current user, so source and destination are
    // offered the same organizations.
    for (TFastTreeView* tree : {m_source, m_destination})
        FillOrgScopeTree(*tree, m_db, SystemInfo().CurrentUser);
}

void TFmOrgInnerTransfer::destinationChosen()
{
    const QString destination = chosenCode(m_destination);
    // With no destination node, the section text is left as it was.
    if (destination.isEmpty())
        return;
    try {
        m_section->setText(ProposedTransferSection(m_db, destination));
    } catch (const EVarnelError&) {
        m_section->clear(); // every section is taken: the user names one
    }
}

void TFmOrgInnerTransfer::confirm()
{
    const QString source = chosenCode(m_source);
    // With no source chosen, nothing happens and no message is shown.
    if (source.isEmpty())
        return;
    const QString destination = chosenCode(m_destination);
    using namespace OrgInnerTransferMessages;
    const QString refusal = OrgInnerTransferRefusal(m_db, source, destination, m_section->text());
    if (!refusal.isEmpty()) {
        ShowInfo(this, refusal);
        // The four refusals listed concern the tree choices; any other refusal concerns the
        // section, so focus moves there for correction.
        if (refusal != NoDestination && refusal != Same && refusal != BelowSource && refusal != Category)
            m_section->setFocus();
        return;
    }
    if (!AskConfirm(this,
                    QStringLiteral("是否要将'%1'转移到'%2'下？").arg(chosenName(m_source), chosenName(m_destination))))
        return;
    try {
        // The move can still be refused for the user's scope; in that case the move is not counted
        // as done.
        const QString scopeRefusal =
            MoveOrganization(m_db, SystemInfo().CurrentUser, source, destination, m_section->text());
        if (!scopeRefusal.isEmpty()) {
            ShowInfo(this, scopeRefusal);
            return;
        }
    } catch (const EVarnelError& e) {
        ShowFailure(this, Failed, e);
        return;
    }
    m_transferDone = true;
    ShowInfo(this, Done);
    // The trees are reloaded so they show the organization under its new parent.
    loadTrees();
}
