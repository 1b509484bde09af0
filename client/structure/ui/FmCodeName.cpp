/*
 * Shows a lookup source's rows as a code tree in a dialog and lets the user choose one. Load turns
 * each row into a TNodeDataItem for TFastTreeView, the find box selects the best match as the user
 * types, and Choose checks the node against the rule, either accepting the dialog or showing the
 * refusal. PickCode runs the whole round for callers that want only the chosen code.
 */
#include "client/structure/ui/FmCodeName.h"

#include "client/structure/CodeMatcher.h"
#include "client/structure/LookupSourceCache.h"
#include "client/structure/ui/FastTreeView.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSet>
#include <QVBoxLayout>

TFmCodeName::TFmCodeName(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FmCodeName"));
    edtFind = new QLineEdit(this);
    edtFind->setObjectName(QStringLiteral("edtFind"));
    edtFind->setPlaceholderText(QStringLiteral("输入代码、名称或拼音首字母查找"));
    tvCodes = new TFastTreeView(this);
    tvCodes->setObjectName(QStringLiteral("tvCodes"));
    tvCodes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvCodes->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tvCodes->header()->setStretchLastSection(false);
    lblRefusal = new QLabel(this);
    lblRefusal->setObjectName(QStringLiteral("lblRefusal"));
    lblRefusal->setWordWrap(true);
    lblRefusal->setStyleSheet(QStringLiteral("color: #b00000;"));
    lblRefusal->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(edtFind);
    layout->addWidget(tvCodes, 1);
    layout->addWidget(lblRefusal);
    // The designed size is the starting size; fitWidth only widens from it.
    resize(m_designedSize);

    connect(tvCodes, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* node) { Choose(node); });
    connect(tvCodes, &QTreeWidget::itemExpanded, this, [this] { fitWidth(); });
    // textEdited fires only for the user's edits, so text set in code starts no search.
    connect(edtFind, &QLineEdit::textEdited, this, [this](const QString& text) { FindTyped(text); });
    // Both widgets send Enter and the arrow keys through eventFilter.
    edtFind->installEventFilter(this);
    tvCodes->installEventFilter(this);
}

void TFmCodeName::Load(std::shared_ptr<TLookupSource> source, const TCodeChoiceRule& rule, const QString& currentCode,
                       const QString& caption)
{
    m_source = std::move(source);
    m_rule = rule;
    m_chosen.clear();
    tvCodes->clear();
    lblRefusal->hide();
    setWindowTitle(caption);
    if (!m_source)
        return;

    const TLookupSource& s = *m_source;
    const bool organizations = IsOrganizationTable(s.Info().Table);
    // A row whose parent is not listed (the top of a filtered list, the
    // organization above the user's own) is shown at the top, not lost.
    QSet<QString> ids;
    for (int r = 0; r < s.RowCount(); ++r)
        ids.insert(s.Key(r));
    for (int r = 0; r < s.RowCount(); ++r) {
        auto item = std::make_unique<TNodeDataItem>();
        item->Id = s.Key(r);
        // A parent not in the list, or the row itself, gives an empty ParentId, the root id set
        // below; a row naming itself as parent would otherwise wait for itself and stay pending.
        item->ParentId = ids.contains(s.Parent(r)) && s.Parent(r) != item->Id ? s.Parent(r) : QString();
        // Organization rows show their D0101 value rather than Display.
        const QString shown = organizations ? s.Value(r, QStringLiteral("D0101")) : s.Display(r);
        item->Text = item->Id + QLatin1Char(':') + shown;
        // Kind and the shown text stay on the node for CodeChoiceRefusal in Choose.
        item->ExtraText = s.Kind(r);
        item->Data = shown;
        tvCodes->AddItem(std::move(item));
    }
    tvCodes->SetRootParentId(QString());
    tvCodes->BuildTree();

    if (tvCodes->topLevelItemCount() > 0) {
        QTreeWidgetItem* first = tvCodes->topLevelItem(0);
        // Opens the first top node only when it has children.
        const bool moreThanOne = tvCodes->topLevelItemCount() > 1 || first->childCount() > 0;
        if (moreThanOne && first->childCount() > 0)
            first->setExpanded(true);
    }
    // An empty or unlisted code selects nothing.
    tvCodes->SelectById(currentCode);
}

// The refusal text only while it is shown; Load and a successful Choose hide it.
QString TFmCodeName::Refusal() const { return lblRefusal->isHidden() ? QString() : lblRefusal->text(); }

QString TFmCodeName::Choose(QTreeWidgetItem* node)
{
    const TNodeDataItem* data = TFastTreeView::NodeData(node);
    // A node without data also returns an empty string, but the dialog stays open and ChosenCode
    // keeps its value.
    if (!data)
        return {};
    const QString refusal = CodeChoiceRefusal(m_rule, data->Id, data->Data.toString(), data->ExtraText);
    if (!refusal.isEmpty()) {
        lblRefusal->setText(refusal);
        lblRefusal->show();
        return refusal;
    }
    lblRefusal->hide();
    m_chosen = data->Id;
    accept();
    return {};
}

bool TFmCodeName::FindTyped(const QString& typed)
{
    if (!m_source)
        return false;
    const int row = BestCodeRow(*m_source, CodeColumnsFor(m_source->Info().Table), typed);
    if (row < 0) {
        // Nothing found: nothing stays highlighted for Enter to choose.
        tvCodes->clearSelection();
        tvCodes->setCurrentItem(nullptr);
        return false;
    }
    tvCodes->SelectById(m_source->Key(row));
    // True when a node is current afterwards.
    return tvCodes->currentItem() != nullptr;
}

bool TFmCodeName::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter chooses in both the find box and the tree and is consumed, so no other handler
        // sees it.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Choose(tvCodes->currentItem());
            return true;
        }
        // Up and Down in the find box move focus to the tree and are passed on, so the tree's
        // selection moves.
        if (watched == edtFind && (key == Qt::Key_Down || key == Qt::Key_Up)) {
            tvCodes->setFocus();
            QCoreApplication::sendEvent(tvCodes, event);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFmCodeName::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The width is fitted first so the left edge is computed from the final width: a right edge of
    // 900 and a width of 360 give 540, raised to the screen's available left when that is further
    // right.
    fitWidth();
    if (m_rightEdge) {
        int left = *m_rightEdge - width();
        if (QScreen* screen = this->screen())
            left = std::max(left, screen->availableGeometry().left());
        move(left, y());
    }
    edtFind->setFocus();
}

void TFmCodeName::fitWidth()
{
    // Wide enough for the tree's widest caption, never narrower than designed.
    const int wanted = tvCodes->header()->sectionSize(0) + 2 * tvCodes->frameWidth() + 40;
    if (wanted > width())
        resize(wanted, height());
}

std::optional<QString> PickCode(const QString& currentCode, const QString& table, bool allowAnyCode,
                                const TLookupFilter* filter, const QString& caption, const QString& itemName,
                                QWidget* parent)
{
    std::shared_ptr<TLookupSource> source = GetLookupSource(table, itemName, filter);
    TFmCodeName picker(parent);
    picker.Load(source, TCodeChoiceRule{allowAnyCode, itemName, caption}, currentCode, caption);
    // Escape or closing the window rejects the dialog and gives nothing.
    if (picker.exec() != QDialog::Accepted)
        return std::nullopt;
    return picker.ChosenCode();
}
