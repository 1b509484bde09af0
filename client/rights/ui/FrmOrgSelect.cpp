/*
 * Picks the organization that receives a whole organization and a three-character code segment for
 * it below that organization. Prepare loads the user's organizations and labels each node with its
 * code's last three characters. It then selects the first node, and nodeSelected collects the
 * segments used by that node's children and proposes a free one. segmentChanged sets the button's
 * state from the selected code and the entered segment. next joins the two into ReceiverCode only
 * while "下一步" is enabled.
 */
#include "client/rights/ui/FrmOrgSelect.h"

#include "client/rights/OrgChoice.h"
#include "client/rights/ReceiverSegment.h"
#include "client/shell/SystemInfo.h"
#include "client/structure/ui/FastTreeView.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QVBoxLayout>

TfrmOrgSelect::TfrmOrgSelect(QSqlDatabase db, QWidget* parent) : TFmBasicForm(parent), m_db(std::move(db))
{
    setWindowTitle(QStringLiteral("整建制转入--接收党组织"));
    TreeView = new TFastTreeView(this);
    TreeView->setHeaderHidden(true);
    edtCode = new QLineEdit(this);
    edtCode->setReadOnly(true);
    edtSegment = new QLineEdit(this);
    edtSegment->setMaxLength(3);
    // Together with the maximum length of 3, the field takes up to three digits or Latin letters.
    edtSegment->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Za-z]*")), edtSegment));
    lblRepeated = new QLabel(QStringLiteral("扩展代码重复，请重新设置"), this);
    lblRepeated->setStyleSheet(QStringLiteral("color: red"));
    lblRepeated->hide();
    btnNext = new QPushButton(QStringLiteral("下一步"), this);
    btnCancel = new QPushButton(QStringLiteral("取    消"), this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(TreeView);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("被接收党组织代码"), edtCode);
    form->addRow(QStringLiteral("被接收党组织扩展代码"), edtSegment);
    form->addRow(QString(), lblRepeated);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnNext);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    connect(TreeView, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { nodeSelected(current); });
    connect(edtSegment, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Letters are upper case in codes.
        const int cursor = edtSegment->cursorPosition();
        edtSegment->setText(text.toUpper());
        edtSegment->setCursorPosition(cursor);
    });
    connect(edtSegment, &QLineEdit::textChanged, this, &TfrmOrgSelect::segmentChanged);
    connect(btnNext, &QPushButton::clicked, this, &TfrmOrgSelect::next);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TfrmOrgSelect::Prepare()
{
    const TUser& user = SystemInfo().CurrentUser;
    m_receiverCode.clear();
    TreeView->clear();
    TreeView->SetRootParentId(user.OrgParentCode.trimmed());
    for (auto& item : LoadChooserOrgs(m_db, user)) {
        // Data keeps the plain name and Text is shown with the id's last three characters in
        // front. For example, an id ending in 005 with the name X is shown as "005.X".
        item->Data = item->Text; // the name
        item->Text = item->Id.right(3) + u'.' + item->Text;
        TreeView->AddItem(std::move(item));
    }
    {
        // Blocked while building, so the handler does not run for nodes as they are added. The
        // first node is selected and handled explicitly below.
        const QSignalBlocker block(TreeView);
        TreeView->BuildTree();
    }
    QTreeWidgetItem* first = TreeView->topLevelItem(0);
    if (!first)
        return false;
    first->setExpanded(true);
    TreeView->setCurrentItem(first);
    nodeSelected(first);
    return true;
}

int TfrmOrgSelect::SelectReceiver()
{
    if (!Prepare())
        return -1;
    return exec() == QDialog::Accepted ? 1 : 0;
}

void TfrmOrgSelect::nodeSelected(QTreeWidgetItem* node)
{
    m_childSegments.clear();
    const TNodeDataItem* data = node ? TFastTreeView::NodeData(node) : nullptr;
    if (!data) {
        edtCode->clear();
        edtSegment->clear();
        return;
    }
    // Only direct children count, since the new segment is placed directly below the selected
    // node.
    for (int i = 0; i < node->childCount(); ++i)
        if (const TNodeDataItem* child = TFastTreeView::NodeData(node->child(i)))
            m_childSegments << child->Id.right(3);
    edtCode->setText(data->Id);
    // setText runs segmentChanged only when the text actually changes. The explicit call below
    // covers a proposal equal to the current text.
    edtSegment->setText(ProposeReceiverSegment(m_childSegments));
    segmentChanged();
}

void TfrmOrgSelect::segmentChanged()
{
    const QString segment = edtSegment->text();
    // The comparison is exact and case-sensitive. Input is upper-cased on each edit, so a typed
    // "a01" is compared as "A01".
    const bool repeated = m_childSegments.contains(segment);
    lblRepeated->setVisible(repeated);
    // "下一步" is enabled only with a selected code, a segment accepted by IsReceiverSegment and a
    // segment no child already uses.
    btnNext->setEnabled(!edtCode->text().isEmpty() && IsReceiverSegment(segment) && !repeated);
}

void TfrmOrgSelect::next()
{
    // The button's state, kept by segmentChanged, is the only check made here.
    if (!btnNext->isEnabled())
        return;
    // For example, code "001" and segment "00B" give "001.00B".
    m_receiverCode = edtCode->text() + u'.' + edtSegment->text();
    accept();
}
