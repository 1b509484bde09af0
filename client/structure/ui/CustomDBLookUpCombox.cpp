#include "client/structure/ui/CustomDBLookUpCombox.h"

#include "client/shell/ui/MessageBoxes.h"
#include "client/structure/CustomStructure.h"
#include "client/structure/DBField.h"
#include "client/structure/LookupSourceCache.h"
#include "client/structure/ui/FmCodeName.h"

#include <QAbstractProxyModel>
#include <QAction>
#include <QCompleter>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QSortFilterProxyModel>
#include <QStringListModel>
#include <QStyle>
#include <QTreeView>

namespace {

// The code button's icon, made once for each style and kept on it: the
// style reads the icon's image files anew each time it is asked, which is
// most of the time a card's many boxes take to make.
QIcon codeButtonIcon(QStyle* style)
{
    static const char* const key = "varnelCodeButtonIcon";
    QVariant kept = style->property(key);
    if (!kept.canConvert<QIcon>()) {
        kept = QVariant::fromValue(style->standardIcon(QStyle::SP_FileDialogContentsView));
        style->setProperty(key, kept);
    }
    return kept.value<QIcon>();
}

} // namespace

// The rows the box offers for what has been typed.
class TCodeMatchModel : public QSortFilterProxyModel {
public:
    explicit TCodeMatchModel(TCustomDBLookUpCombox* box) : QSortFilterProxyModel(box), m_box(box) { }
    void SetTyped(const QString& typed)
    {
        m_rows.clear();
        for (const int row : m_box->OfferedRows(typed))
            m_rows.insert(row);
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex&) const override { return m_rows.contains(sourceRow); }

private:
    TCustomDBLookUpCombox* m_box;
    QSet<int> m_rows;
};

TCustomDBLookUpCombox::TCustomDBLookUpCombox(QWidget* parent)
    : QComboBox(parent), m_view(new QTreeView(this)), m_matches(new TCodeMatchModel(this))
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_view->setRootIsDecorated(false);
    m_view->setHeaderHidden(true);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setAllColumnsShowFocus(true);
    setView(m_view);
    lineEdit()->setCompleter(nullptr); // the box's own completion below

    QAction* button = lineEdit()->addAction(codeButtonIcon(style()), QLineEdit::TrailingPosition);
    button->setObjectName(QStringLiteral("actCodeButton"));
    button->setToolTip(QStringLiteral("选择代码"));
    connect(button, &QAction::triggered, this, &TCustomDBLookUpCombox::CodeButton);

    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        m_picked = -1;
        m_matches->SetTyped(text);
        matchList()->setWidget(lineEdit());
        if (!text.isEmpty() && m_matches->rowCount() > 0)
            showMatches();
        else
            m_completer->popup()->hide();
    });
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int row) {
        if (!m_showing && m_source && row >= 0)
            CommitCode(m_source->Key(row));
    });
    lineEdit()->installEventFilter(this);
}

TCustomDBLookUpCombox::~TCustomDBLookUpCombox() = default;

// The list of matches shown while typing, made when first wanted: most
// boxes of a card are never typed in.
QCompleter* TCustomDBLookUpCombox::matchList()
{
    if (m_completer)
        return m_completer;
    m_completer = new QCompleter(this);
    m_completer->setModel(m_matches);
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    auto* popup = new QTreeView;
    popup->setRootIsDecorated(false);
    popup->setHeaderHidden(true);
    popup->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_completer->setPopup(popup);
    // Enter and Tab in the list reach the box before the completer: the
    // highlighted entry is taken and the key goes on to the entry's owner.
    popup->installEventFilter(this);
    // A click on an entry of the list.
    connect(m_completer, qOverload<const QModelIndex&>(&QCompleter::activated), this, [this](const QModelIndex& index) {
        const int row = sourceRowOf(index);
        if (m_source && row >= 0)
            CommitCode(m_source->Key(row));
    });
    applyColumnsTo(popup);
    return m_completer;
}

QString TCustomDBLookUpCombox::itemName() const
{
    return m_item && m_item->Field ? m_item->Field->FieldName : m_rule.ItemName;
}

QString TCustomDBLookUpCombox::itemCaption() const
{
    return m_item && m_item->Field ? m_item->Field->Caption : m_rule.ItemCaption;
}

void TCustomDBLookUpCombox::SetCodeItem(TCustomDBField* item)
{
    m_item = item;
    m_rule.ItemName = itemName();
    m_rule.ItemCaption = itemCaption();
    m_columns.KeyField.clear();
    m_columns.ShownField.clear();
    m_columns.SpellingField.clear();
    applyColumns();
}

void TCustomDBLookUpCombox::SetCodeTable(const QString& table)
{
    m_table = table.trimmed().toUpper();
    reloadSource();
}

void TCustomDBLookUpCombox::SetFilter(std::optional<TLookupFilter> filter)
{
    // The same filter again keeps a code table's list: a list read anew would
    // drop the entry the user is choosing. Organizations, persons and units
    // are read again, for they change while the program runs.
    const auto same = [](const TLookupFilter& a, const TLookupFilter& b) {
        return a.Condition == b.Condition && a.Binds == b.Binds && a.ParentId == b.ParentId;
    };
    const bool codeTable =
        m_source && m_source->Info().DisplayField.compare(QLatin1String("CODE_ABR2"), Qt::CaseInsensitive) == 0;
    if (codeTable && m_filter.has_value() == filter.has_value() && (!filter || same(*m_filter, *filter)))
        return;
    m_filter = std::move(filter);
    if (!m_table.isEmpty())
        reloadSource();
}

void TCustomDBLookUpCombox::reloadSource()
{
    if (m_table.isEmpty()) {
        SetSource(nullptr);
        return;
    }
    SetSource(GetLookupSource(m_table, itemName(), m_filter ? &*m_filter : nullptr));
    if (IsOrganizationTable(m_table))
        SetCodeColumns(QStringLiteral("D0101;D0107"), QStringLiteral("D0107"), QString(), QStringLiteral("D0101"));
    else
        SetCodeColumns(QStringLiteral("CODE_ABR2;CODE;CODE_SPELLING"), QStringLiteral("CODE"),
                       QStringLiteral("CODE_SPELLING"), QStringLiteral("CODE_ABR2"));
}

void TCustomDBLookUpCombox::SetSource(std::shared_ptr<TLookupSource> source)
{
    m_showing = true;
    if (m_completer)
        m_completer->setModel(nullptr);
    m_matches->setSourceModel(source.get());
    setModel(source ? static_cast<QAbstractItemModel*>(source.get()) : new QStringListModel(this));
    m_source = std::move(source);
    if (m_completer)
        m_completer->setModel(m_matches);
    m_showing = false;
    if (m_source && m_table.isEmpty())
        m_table = m_source->Info().Table;
    applyColumns();
    showCode();
}

void TCustomDBLookUpCombox::SetCodeColumns(const QString& listFields, const QString& keyField,
                                           const QString& hiddenField, const QString& shownField)
{
    Q_UNUSED(listFields);
    m_columns.KeyField = keyField;
    m_columns.ShownField = shownField;
    m_columns.SpellingField = hiddenField;
    applyColumns();
    showCode();
}

void TCustomDBLookUpCombox::SetChoiceRule(const TCodeChoiceRule& rule)
{
    m_rule = rule;
    if (m_rule.ItemName.isEmpty())
        m_rule.ItemName = itemName();
    if (m_rule.ItemCaption.isEmpty())
        m_rule.ItemCaption = itemCaption();
    applyColumns();
}

bool TCustomDBLookUpCombox::offered(int row) const
{
    return CodeChoiceRefusal(m_rule, m_source->Key(row), m_source->Display(row), m_source->Kind(row)).isEmpty();
}

void TCustomDBLookUpCombox::applyColumns()
{
    if (!m_source)
        return;
    const int shown = m_source->ColumnIndex(m_columns.ShownField);
    m_showing = true;
    if (shown >= 0)
        setModelColumn(shown);
    applyColumnsTo(m_view);
    if (m_completer)
        applyColumnsTo(static_cast<QTreeView*>(m_completer->popup()));
    for (int r = 0; r < m_source->RowCount(); ++r)
        m_view->setRowHidden(r, QModelIndex(), !offered(r));
    view()->setMinimumWidth(320);
    m_showing = false;
}

void TCustomDBLookUpCombox::applyColumnsTo(QTreeView* view)
{
    if (!m_source)
        return;
    const int key = m_source->ColumnIndex(m_columns.KeyField);
    const int shown = m_source->ColumnIndex(m_columns.ShownField);
    for (int c = 0; c < m_source->columnCount(); ++c)
        view->setColumnHidden(c, c != key && c != shown);
    QHeaderView* header = view->header();
    if (key >= 0) {
        header->moveSection(header->visualIndex(key), 0);
        view->setColumnWidth(key, 100);
    }
    if (shown >= 0)
        view->setColumnWidth(shown, 200);
}

void TCustomDBLookUpCombox::showCode()
{
    m_showing = true;
    const int row = m_source ? m_source->FindRow(m_columns.KeyField, m_code) : -1;
    setCurrentIndex(row);
    // The text shows the code again, also after a refused entry on the same row.
    lineEdit()->setText(row < 0 ? m_code : itemText(row));
    m_showing = false;
}

void TCustomDBLookUpCombox::SetCode(const QString& code)
{
    m_code = code.trimmed();
    showCode();
}

QList<int> TCustomDBLookUpCombox::OfferedRows(const QString& typed) const
{
    QList<int> rows;
    if (!m_source)
        return rows;
    for (const int row : MatchingCodeRows(*m_source, m_columns, typed))
        if (offered(row))
            rows << row;
    return rows;
}

QWidget* TCustomDBLookUpCombox::messageOwner()
{
    // The host: a grid closes (and deletes) its cell editor when the message
    // takes the focus, and the message belongs to the window the box is in.
    return parentWidget() ? parentWidget() : this;
}

bool TCustomDBLookUpCombox::CommitCode(const QString& code)
{
    const QString key = code.trimmed();
    if (!key.isEmpty() && m_source) {
        const int row = m_source->FindRow(m_columns.KeyField, key);
        if (row >= 0) {
            const QString refusal = CodeChoiceRefusal(m_rule, key, m_source->Display(row), m_source->Kind(row));
            if (!refusal.isEmpty()) {
                showCode();
                ShowInfoQueued(messageOwner(), refusal);
                return false;
            }
        }
    }
    m_code = key;
    showCode();
    emit CodeCommitted(m_code);
    return true;
}

int TCustomDBLookUpCombox::sourceRowOf(const QModelIndex& index) const
{
    // The completer's list shows its completion model, a proxy over the
    // matches, which are a proxy over the source.
    QModelIndex match = index;
    if (match.isValid() && match.model() != m_matches) {
        const auto* completion =
            m_completer ? qobject_cast<const QAbstractProxyModel*>(m_completer->completionModel()) : nullptr;
        match = completion && match.model() == completion ? completion->mapToSource(match) : QModelIndex();
    }
    if (!match.isValid() || match.model() != m_matches)
        return -1;
    return m_matches->mapToSource(match).row();
}

void TCustomDBLookUpCombox::showMatches()
{
    auto* list = static_cast<QTreeView*>(matchList()->popup());
    // Wide enough for code and text side by side, tall enough for ten rows.
    int columns = 0;
    for (int c = 0; c < m_matches->columnCount(); ++c)
        if (!list->isColumnHidden(c))
            columns += list->columnWidth(c);
    const int width =
        qMax(lineEdit()->width(),
             columns + 2 * list->frameWidth() + list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4);
    m_completer->complete(QRect(0, 0, width, lineEdit()->height()));
    // The completer filters the list's keys anew when it opens: the box's
    // filter goes in front again.
    list->removeEventFilter(this);
    list->installEventFilter(this);
    const int rows = qMin(m_matches->rowCount(), 10);
    const int rowHeight = qMax(list->sizeHintForRow(0), list->fontMetrics().height() + 6);
    list->resize(width, rows * rowHeight + 2 * list->frameWidth() + 2);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Nothing is taken until the user highlights it.
    list->setCurrentIndex(QModelIndex());
    list->clearSelection();
}

bool TCustomDBLookUpCombox::textShowsCode() const
{
    const int row = currentIndex();
    if (row >= 0)
        return lineEdit()->text() == itemText(row) && m_source && m_source->Key(row) == m_code;
    return lineEdit()->text() == m_code;
}

bool TCustomDBLookUpCombox::CommitEntry()
{
    if (m_picked >= 0 && m_source && m_picked < m_source->RowCount()) {
        const int row = m_picked;
        m_picked = -1;
        return CommitCode(m_source->Key(row));
    }
    m_picked = -1;
    if (textShowsCode())
        return true;
    return CommitText(lineEdit()->text());
}

bool TCustomDBLookUpCombox::CommitText(const QString& typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return CommitCode(QString());
    // Only what names a code in full is taken; a part of one is not a choice.
    const int row = m_source ? ExactCodeRow(*m_source, m_columns, text) : -1;
    if (row < 0) {
        showCode();
        ShowInfoQueued(messageOwner(), QStringLiteral("没有与“%1”相符的代码，请重新输入！").arg(text));
        return false;
    }
    return CommitCode(m_source->Key(row));
}

void TCustomDBLookUpCombox::CodeButton()
{
    // The picker runs its own event loop: the box's owner may close or
    // delete the box meanwhile (a grid's cell editor), so nothing of the box
    // is used once it is gone.
    QPointer<TCustomDBLookUpCombox> self(this);
    ++m_choosing;
    const auto done = qScopeGuard([self] {
        if (self)
            --self->m_choosing;
    });
    if (OnCodeButton) {
        const auto button = OnCodeButton; // the owner may replace it meanwhile
        button(this);
        return;
    }
    if (m_table.isEmpty())
        return;
    const std::optional<QString> chosen = PickCode(m_code, m_table, m_rule.AllowAnyCode,
                                                   m_filter ? &*m_filter : nullptr, itemCaption(), itemName(), this);
    if (chosen && self)
        CommitCode(*chosen);
}

bool TCustomDBLookUpCombox::eventFilter(QObject* watched, QEvent* event)
{
    if (m_completer && watched == m_completer->popup() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab) {
            auto* list = static_cast<QAbstractItemView*>(m_completer->popup());
            m_picked = list->selectionModel() && list->selectionModel()->isSelected(list->currentIndex())
                ? sourceRowOf(list->currentIndex())
                : -1;
            list->hide();
            // Tab takes the entry (the highlighted one, else what was typed)
            // before it moves on: the box never shows a text it did not take.
            QPointer<TCustomDBLookUpCombox> self(this);
            if (key == Qt::Key_Tab)
                CommitEntry();
            // The owner sees the key as typed in the entry (Enter moves on);
            // a grid closes its cell editor on it.
            if (self)
                QCoreApplication::sendEvent(lineEdit(), event);
            return true;
        }
    }
    if (watched == lineEdit()) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                if (m_completer)
                    m_completer->popup()->hide();
                // The code shown already is kept as it is.
                const bool unchanged = m_picked < 0 && textShowsCode();
                if (CommitEntry() && unchanged)
                    emit CodeCommitted(m_code);
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            CodeButton();
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void TCustomDBLookUpCombox::focusOutEvent(QFocusEvent* event)
{
    QComboBox::focusOutEvent(event);
    if (event->reason() == Qt::PopupFocusReason)
        return;
    // Leaving with a changed text commits it, or shows the code again.
    if (m_picked >= 0 || !textShowsCode())
        CommitEntry();
}
