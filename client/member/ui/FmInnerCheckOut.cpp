/*
 * Shows two organization trees from the current user's scope, with the persons of the chosen
 * source organization listed between them. Choosing a source reloads the person list. Any change
 * of source, destination or selection rewrites the one-line summary. Confirming asks the transfer
 * rules for a refusal, asks the user, and then moves the selected keys in one call. A success sets
 * the moved flag, which OpenInnerTransfer returns so that callers refresh their lists.
 */
#include "client/member/ui/FmInnerCheckOut.h"

#include "client/rights/ui/OrgScopeTree.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/structure/ui/FastTreeView.h"
#include "common/errors/VarnelError.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The result is empty when no node is current or the node carries no data; callers pass this empty
// code on unchanged.
QString chosenCode(const TFastTreeView* tree)
{
    return tree->CurrentNodeData() ? tree->CurrentNodeData()->Id : QString();
}

} // namespace

TFmInnerCheckOut::TFmInnerCheckOut(QSqlDatabase db, TTransferredPersons kind, QWidget* parent)
    : TFmBasicForm(parent), m_db(std::move(db)), m_kind(kind)
{
    setObjectName(QStringLiteral("TFmInnerCheckOut"));
    setWindowTitle(QStringLiteral("内部转移"));
    resize(820, 560);
    m_source = new TFastTreeView(this);
    m_source->setObjectName(QStringLiteral("tvSource"));
    m_destination = new TFastTreeView(this);
    m_destination->setObjectName(QStringLiteral("tvDestination"));
    // Both trees are filled from the same scope, so the source and destination offer the same
    // organizations.
    for (TFastTreeView* tree : {m_source, m_destination}) {
        tree->setHeaderHidden(true);
        tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
        FillOrgScopeTree(*tree, m_db, SystemInfo().CurrentUser);
    }
    m_persons = new QListWidget(this);
    m_persons->setObjectName(QStringLiteral("lstPersons"));
    // Extended selection lets several persons be moved in one confirmation.
    m_persons->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_choice = new QLabel(this);
    m_choice->setObjectName(QStringLiteral("lblChoice"));
    m_choice->setWordWrap(true);
    m_ok = new QPushButton(QStringLiteral("确  定"), this);
    m_ok->setObjectName(QStringLiteral("btnOk"));
    auto* close = new QPushButton(QStringLiteral("关  闭"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    // With auto-default off, neither button becomes the dialog's default merely by taking focus.
    for (QPushButton* b : {m_ok, close})
        b->setAutoDefault(false);

    // The persons' caption depends on the kind; any kind other than applicants or members counts
    // as former members.
    const QString personsCaption = m_kind == TTransferredPersons::Applicants ? QStringLiteral("转出人员")
        : m_kind == TTransferredPersons::Members                             ? QStringLiteral("转出党员")
                                                                             : QStringLiteral("转出历史党员");
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("转出组织"), this), 0, 0);
    grid->addWidget(new QLabel(personsCaption, this), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("转入组织"), this), 0, 2);
    grid->addWidget(m_source, 1, 0);
    grid->addWidget(m_persons, 1, 1);
    grid->addWidget(m_destination, 1, 2);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_choice, 1);
    bottom->addWidget(m_ok);
    bottom->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addWidget(new QLabel(QStringLiteral("提示：确定转出成功后，请维护人员所在单位、工作岗位和职务信息"), this));
    layout->addLayout(bottom);

    // A source change reloads the person list, while destination and selection changes only redraw
    // the summary.
    connect(m_source, &QTreeWidget::currentItemChanged, this, [this] { sourceChosen(); });
    connect(m_destination, &QTreeWidget::currentItemChanged, this, [this] { describeChoice(); });
    connect(m_persons, &QListWidget::itemSelectionChanged, this, [this] { describeChoice(); });
    connect(m_ok, &QPushButton::clicked, this, &TFmInnerCheckOut::confirm);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
}

TFmInnerCheckOut::~TFmInnerCheckOut()
{
    // The trees and the list clear themselves as they go; the window that
    // listens is half gone by then.
    for (QObject* control :
         {static_cast<QObject*>(m_source), static_cast<QObject*>(m_destination), static_cast<QObject*>(m_persons)})
        control->disconnect(this);
}

bool TFmInnerCheckOut::OpenInnerTransfer(QSqlDatabase db, TTransferredPersons kind, QWidget* owner)
{
    // The window lives on the stack for this call. exec runs it modally, and m_moved is read after
    // it closes.
    TFmInnerCheckOut window(std::move(db), kind, owner);
    // An empty source tree means the user's scope has no organizations, so the window is not shown
    // and false is returned.
    if (window.m_source->topLevelItemCount() == 0) {
        ShowInfo(owner, PersonInnerTransferMessages::NoOrganizations);
        return false;
    }
    window.exec();
    return window.m_moved;
}

void TFmInnerCheckOut::sourceChosen()
{
    m_persons->clear();
    const QString source = chosenCode(m_source);
    if (!source.isEmpty()) {
        // Each item shows the person's name and stores the key under Qt::UserRole, where confirm
        // reads it back.
        for (const auto& [key, name] : TransferablePersons(m_db, m_kind, source)) {
            auto* item = new QListWidgetItem(name, m_persons);
            item->setData(Qt::UserRole, key);
        }
    }
    // This also runs when the source is empty, so the summary stops naming persons who are no
    // longer listed.
    describeChoice();
}

// The first chosen person ("等人" for several) and the two organizations.
void TFmInnerCheckOut::describeChoice()
{
    const QList<QListWidgetItem*> picked = m_persons->selectedItems();
    QString text;
    // The summary names the first entry of selectedItems() and adds "等人" when more than one is
    // picked; an empty selection contributes nothing.
    if (!picked.isEmpty())
        text = picked.first()->text() + (picked.size() > 1 ? QStringLiteral("等人") : QString());
    if (const TNodeDataItem* s = m_source->CurrentNodeData())
        text += QStringLiteral("  从：") + s->Text;
    if (const TNodeDataItem* d = m_destination->CurrentNodeData())
        text += QStringLiteral("  到：") + d->Text;
    // Trimming removes the leading spaces that remain when no person is picked.
    m_choice->setText(text.trimmed());
}

void TFmInnerCheckOut::confirm()
{
    QStringList keys;
    for (const QListWidgetItem* item : m_persons->selectedItems())
        keys << item->data(Qt::UserRole).toString();
    const QString destination = chosenCode(m_destination);
    // Empty codes and an empty key list are passed through as they are; judging them is left to
    // PersonInnerTransferRefusal.
    const QString refusal = PersonInnerTransferRefusal(m_db, m_kind, chosenCode(m_source), destination, keys);
    if (!refusal.isEmpty()) {
        ShowInfo(this, refusal);
        return;
    }
    if (!AskConfirm(this, PersonInnerTransferMessages::Question))
        return;
    try {
        // Only EVarnelError is caught here. When it is thrown, the moved flag stays unset and the
        // selection is kept.
        MovePersons(m_db, m_kind, keys, destination);
    } catch (const EVarnelError& e) {
        ShowFailure(this, PersonInnerTransferMessages::Failed(m_kind), e);
        return;
    }
    m_moved = true;
    // Deleting the moved items removes them from the list, so the list matches the move without a
    // reload from the database.
    qDeleteAll(m_persons->selectedItems());
    ShowInfo(this, PersonInnerTransferMessages::Done(m_kind));
    // The summary is redrawn so it no longer names the persons just moved.
    describeChoice();
}
