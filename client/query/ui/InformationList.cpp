#include "client/query/ui/InformationList.h"

#include "client/query/ui/CodeBoxEditor.h"
#include "client/query/ui/CodeListEditor.h"
#include "client/query/ui/GlyphLine.h"
#include "client/query/ui/ListCellStyle.h"
#include "client/query/ui/RowNumberHeader.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/WindowSettings.h"
#include "client/shell/ui/MessageBoxes.h"

#include <QCache>
#include <QHeaderView>
#include <QHideEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QTimer>

namespace {

class TInformationListDelegate : public QStyledItemDelegate {
public:
    explicit TInformationListDelegate(TInformationList* grid) : QStyledItemDelegate(grid), m_grid(grid) { }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const TListColumn& column = m_grid->ListModel()->Column(index.column());
        if (!column.IsLookup)
            return QStyledItemDelegate::createEditor(parent, option, index);
        if (m_grid->CodeEditorFactory().IsSet())
            return m_grid->CodeEditorFactory().Create(parent, *column.Item);
        return new TCodeListEditor(m_grid->ListModel()->Connection(), *column.Item, parent);
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (!m_grid->ListModel()->Column(index.column()).IsLookup)
            return QStyledItemDelegate::setEditorData(editor, index);
        const QString code = index.data(Qt::EditRole).toString();
        if (m_grid->CodeEditorFactory().IsSet())
            m_grid->CodeEditorFactory().SetCode(editor, code);
        else if (auto* list = qobject_cast<TCodeListEditor*>(editor))
            list->SetCode(code);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (!m_grid->ListModel()->Column(index.column()).IsLookup)
            return QStyledItemDelegate::setModelData(editor, model, index);
        QString code;
        if (m_grid->CodeEditorFactory().IsSet())
            code = m_grid->CodeEditorFactory().Code(editor);
        else if (auto* list = qobject_cast<TCodeListEditor*>(editor))
            code = list->Code();
        model->setData(index, code, Qt::EditRole);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The selected and the current cell look as the style draws them;
        // every other cell is its background (the rows' colours are painted
        // by the list, row by row) and one line of text: scrolling a long
        // list paints thousands of screens of texts seen once (names, dates,
        // numbers), set from kept glyphs, and of repeated texts (codes,
        // organization names), whose layout is kept, elided ones for their
        // width.
        if (option.state & (QStyle::State_Selected | QStyle::State_HasFocus))
            return QStyledItemDelegate::paint(painter, option, index);
        if (!m_grid->OddEvenRowDifColor()) {
            const QBrush background = backgroundOf(index);
            if (background.style() != Qt::NoBrush)
                painter->fillRect(option.rect, background);
        }
        const QString text = index.data(Qt::DisplayRole).toString();
        if (text.isEmpty())
            return;
        const QRect area = option.rect.adjusted(kTextMargin, 0, -kTextMargin, 0);
        if (option.font != m_laidFont) {
            m_laidOut.clear();
            m_elided.clear();
            m_cells.clear();
            m_glyphs = TGlyphTable::Shared(option.font);
            m_laidFont = option.font;
        }
        const QColor pen = m_grid->OddEvenRowDifColor() ? QColor(Qt::black) : option.palette.color(QPalette::Text);
        // A text seen for the first time is set from glyphs and drawn; one
        // seen again gets its line kept and, once more, its cell's pixels.
        const size_t hash = qHash(text, kSeenSeed) | 1;
        size_t& seenSlot = m_seen[hash % m_seen.size()];
        const bool seenBefore = seenSlot == hash;
        seenSlot = hash;
        if (!seenBefore && m_glyphs->Set(text, &m_line) && m_line.Width <= area.width()
            && m_line.Height <= option.rect.height()) {
            // Placed as the style places a line: at the left, centred in
            // whole pixels.
            const QPoint at(area.left(), area.top() + (area.height() - m_line.Height) / 2);
            if (m_grid->OddEvenRowDifColor() && CopiesWholePixels(*painter)
                && m_glyphs->DrawOnBackground(painter, m_line, at,
                                              {TInformationList::RowColor(index.row()).rgb(), QImage(), 0}, pen.rgb(),
                                              option.rect))
                return;
            if (painter->pen().color() != pen || painter->pen().style() != Qt::SolidLine)
                painter->setPen(pen);
            m_line.Draw(painter, at);
            return;
        }
        const TLaidLine* laid = laidOut(m_laidOut, text, text, option.font, m_glyphs.get());
        // The style places an elided line where the whole one would be.
        const int height = laid->Height;
        if (laid->Width > area.width()) {
            const auto key = std::make_pair(text, area.width());
            laid = m_elided.object(key);
            if (!laid)
                laid = laidOut(m_elided, key, option.fontMetrics.elidedText(text, Qt::ElideRight, area.width()),
                               option.font);
        }
        const QPointF at(area.left(), area.top() + (area.height() - height) / 2);
        const bool fits = height <= option.rect.height();
        // A text shown again on a row of the same colour is its cell's
        // pixels, painted once and copied, instead of its glyphs blended
        // anew: codes and organization names repeat from row to row.
        const int cost = option.rect.width() * option.rect.height() * 4 / 1024 + 1;
        if (fits && ++laid->Uses > 1 && m_grid->OddEvenRowDifColor() && cost <= m_cells.maxCost() / 64
            && CopiesWholePixels(*painter)) {
            const QColor background = TInformationList::RowColor(index.row());
            const QPointF within = at - option.rect.topLeft();
            const TCellKey key{laid->Text,      option.rect.width(), option.rect.height(),
                               int(within.y()), background.rgb(),    pen.rgb()};
            const TCellInk* cell = m_cells.object(key);
            if (!cell) {
                QImage made(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
                made.fill(background);
                const QImage bare = made.copy();
                {
                    QPainter cellPainter(&made);
                    cellPainter.setPen(pen);
                    laid->Draw(&cellPainter, within);
                }
                // Only what the text changed is copied, and every pixel of
                // it is opaque: copied, not blended.
                auto* ink = new TCellInk;
                const QRect changed = ChangedPixels(made, bare);
                if (!changed.isEmpty()) {
                    ink->Pixels = made.copy(changed);
                    ink->Pixels.reinterpretAsFormat(QImage::Format_RGB32);
                    ink->Offset = changed.topLeft();
                }
                m_cells.insert(key, ink, int(ink->Pixels.sizeInBytes() / 1024) + 1);
                cell = ink;
            }
            if (!cell->Pixels.isNull())
                painter->drawImage(option.rect.topLeft() + cell->Offset, cell->Pixels);
            return;
        }
        if (painter->pen().color() != pen || painter->pen().style() != Qt::SolidLine)
            painter->setPen(pen);
        if (!fits) {
            painter->save();
            painter->setClipRect(option.rect);
        }
        laid->Draw(painter, at);
        if (!fits)
            painter->restore();
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QBrush background = backgroundOf(index);
        if (background.style() != Qt::NoBrush)
            option->backgroundBrush = background;
        if (m_grid->OddEvenRowDifColor())
            option->palette.setColor(QPalette::Text, Qt::black);
    }

private:
    static constexpr int kTextMargin = 3;

    QBrush backgroundOf(const QModelIndex& index) const
    {
        if (m_grid->OddEvenRowDifColor())
            return m_grid->RowColor(index.row());
        if (m_grid->ListModel()->Column(index.column()).Required)
            return SystemInfo().RequiredColor;
        return {};
    }

    // A text laid out in one line as the style lays it out and draws it
    // (or set from kept glyphs where that looks the same and costs less),
    // its natural width and its height in whole pixels.
    struct TLaidLine {
        QString Text;
        std::unique_ptr<QTextLayout> Layout;
        TGlyphLine Glyphs; // when not laid out
        qreal Width = 0;
        int Height = 0;
        mutable int Uses = 0; // how often it was painted
        void Draw(QPainter* painter, const QPointF& at) const
        {
            if (Layout)
                Layout->draw(painter, at);
            else
                Glyphs.Draw(painter, at);
        }
    };
    // The pixels a cell's line changes on its colour, where they lie in the
    // cell.
    struct TCellInk {
        QImage Pixels; // null: none
        QPoint Offset;
    };
    // A cell's pixels: its line on its colour.
    struct TCellKey {
        QString Text;
        int Width = 0;
        int Height = 0;
        int Top = 0; // of the line in the cell
        QRgb Background = 0;
        QRgb Pen = 0;
        bool operator==(const TCellKey& other) const
        {
            return Width == other.Width && Height == other.Height && Top == other.Top && Background == other.Background
                && Pen == other.Pen && Text == other.Text;
        }
        friend size_t qHash(const TCellKey& key, size_t seed = 0)
        {
            return qHashMulti(seed, key.Text, key.Width, key.Height, key.Top, key.Background, key.Pen);
        }
    };
    template <typename Key>
    static const TLaidLine* laidOut(QCache<Key, TLaidLine>& cache, const Key& key, const QString& text,
                                    const QFont& font, TGlyphTable* glyphs = nullptr)
    {
        if (const TLaidLine* laid = cache.object(key))
            return laid;
        auto* laid = new TLaidLine;
        laid->Text = text;
        if (glyphs && glyphs->Set(text, &laid->Glyphs)) {
            laid->Width = laid->Glyphs.Width;
            laid->Height = laid->Glyphs.Height;
            cache.insert(key, laid);
            return laid;
        }
        laid->Layout = std::make_unique<QTextLayout>(text, font);
        laid->Layout->setCacheEnabled(true);
        const QTextLine line = LayOutSingleLine(*laid->Layout);
        if (line.isValid()) {
            laid->Width = line.naturalTextWidth();
            laid->Height = qRound(line.height());
        }
        cache.insert(key, laid);
        return laid;
    }

    TInformationList* m_grid;
    mutable QFont m_laidFont;
    mutable std::shared_ptr<TGlyphTable> m_glyphs = TGlyphTable::Shared(QFont());
    mutable TGlyphLine m_line; // the last one set
    // The texts painted last, by their hashes.
    static constexpr size_t kSeenSeed = 0x5eed;
    mutable std::vector<size_t> m_seen = std::vector<size_t>(16384);
    mutable QCache<QString, TLaidLine> m_laidOut{8000};
    // Elided lines by text and width.
    mutable QCache<std::pair<QString, int>, TLaidLine> m_elided{4000};
    // Cells' pixels, up to 16 MB.
    mutable QCache<TCellKey, TCellInk> m_cells{16 * 1024};
};

} // namespace

TInformationList::TInformationList(QWidget* parent) : QTableView(parent), m_model(new TInformationListModel(this))
{
    auto* rowNumbers = new TRowNumberHeader(this);
    // As the view's own row header.
    rowNumbers->setSectionsClickable(true);
    rowNumbers->setHighlightSections(true);
    setVerticalHeader(rowNumbers);
    if (TListCellStyle* cellStyle = TListCellStyle::OfApplication()) {
        cellStyle->setParent(this);
        setStyle(cellStyle);
    }
    setModel(m_model);
    // The grid lines are drawn by the list (as filled lines, not strokes),
    // and with the odd and even rows' colours the list paints every pixel of
    // its area itself, row by row.
    setGridStyle(Qt::NoPen);
    // A cell is one line, cut short where it is too long, selected or not.
    setWordWrap(false);
    SetOddEvenRowDifColor(m_oddEven);
    m_factory = CodeBoxEditorFactory();
    setItemDelegate(new TInformationListDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // Every row has one height: the view need not ask the model for each
    // row's size, which keeps the lazy rows unread until they are shown.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    connect(m_model, &TInformationListModel::errorOccurred, this, [this](const QString& message) {
        emit errorOccurred(message);
        // One message at a time: a failing read is reported once, not once
        // per painted cell.
        if (m_showErrors && !m_errorShown) {
            m_errorShown = true;
            QTimer::singleShot(0, this, [this, message] {
                ShowInfo(this, message);
                m_errorShown = false;
            });
        }
    });
}

void TInformationList::BuildColumns(const TSQLBuilder& builder)
{
    m_model->BuildColumns(builder);
    fitColumns();
}

void TInformationList::Open(TSQLBuilder& builder, bool useViews)
{
    m_model->Open(builder, useViews);
    fitColumns();
}

QString TInformationList::settingsKey() const { return objectName().isEmpty() ? QStringLiteral("List") : objectName(); }

void TInformationList::fitColumns()
{
    // Each column as wide as its item's display width and its whole title,
    // unless the user left it at a width of his own.
    const QHash<QString, int> remembered =
        TWindowSettings(QString::fromLatin1(window()->metaObject()->className())).ColumnWidths(settingsKey());
    const int charWidth = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    QHeaderView* header = horizontalHeader();
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const int left = remembered.value(m_model->Column(c).Caption);
        if (left > 0)
            setColumnWidth(c, left);
        else
            setColumnWidth(c, qMax(m_model->Column(c).DisplayWidth * charWidth + 8, header->sectionSizeHint(c)));
    }
}

void TInformationList::hideEvent(QHideEvent* event)
{
    if (!event->spontaneous() && m_model->columnCount() > 0) {
        TWindowSettings settings(QString::fromLatin1(window()->metaObject()->className()));
        QHash<QString, int> widths = settings.ColumnWidths(settingsKey());
        for (int c = 0; c < m_model->columnCount(); ++c) {
            if (!isColumnHidden(c))
                widths.insert(m_model->Column(c).Caption, columnWidth(c));
        }
        settings.SetColumnWidths(settingsKey(), widths);
    }
    QTableView::hideEvent(event);
}

void TInformationList::SetShowRowID(bool show)
{
    m_showRowId = show;
    verticalHeader()->setVisible(show);
}

void TInformationList::SetOddEvenRowDifColor(bool on)
{
    m_oddEven = on;
    viewport()->setAutoFillBackground(!on);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, on);
    viewport()->update();
}

QColor TInformationList::RowColor(int row)
{
    // Record numbers count from 1: odd records in the tip colour.
    return (row + 1) % 2 ? QColor(255, 255, 225) : QColor(214, 223, 247);
}

QRect TInformationList::rowsArea() const
{
    // The rows' columns, from the first shown to the last.
    const QHeaderView* columns = horizontalHeader();
    const QHeaderView* rows = verticalHeader();
    const int width = columns->length() - columns->offset();
    const int height = rows->length() - rows->offset();
    const int left = isRightToLeft() ? viewport()->width() - width : 0;
    return QRect(left, 0, width, height);
}

void TInformationList::paintEvent(QPaintEvent* event)
{
    if (m_oddEven) {
        // Each row's colour once across all its cells, the rest of the area
        // in the base colour.
        QPainter painter(viewport());
        const QRect rows = rowsArea();
        const QRegion outside = event->region().subtracted(rows);
        for (const QRect& r : outside)
            painter.fillRect(r, palette().brush(QPalette::Base));
        const QRect dirty = event->region().boundingRect() & rows;
        if (!dirty.isEmpty()) {
            for (const int row : shownRows(dirty)) {
                const QRect band(rows.left(), rowViewportPosition(row), rows.width(), rowHeight(row));
                for (const QRect& r : event->region())
                    painter.fillRect(band & r, RowColor(row));
            }
        }
    }
    QTableView::paintEvent(event);
    if (showGrid())
        paintGrid(event->region());
}

QList<int> TInformationList::shownRows(const QRect& area) const
{
    const QHeaderView* header = verticalHeader();
    const int first = header->visualIndexAt(area.top());
    int last = header->visualIndexAt(area.bottom());
    if (last < 0)
        last = header->count() - 1;
    QList<int> rows;
    for (int v = qMax(0, first); v <= last; ++v) {
        const int row = header->logicalIndex(v);
        if (!header->isSectionHidden(row))
            rows << row;
    }
    return rows;
}

void TInformationList::paintGrid(const QRegion& region)
{
    // A line under each row and at the right of each column, one pixel wide,
    // over the rows' columns only: filled rectangles, which cost far less
    // than the strokes of lines.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QColor color =
        QColor::fromRgba(static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
    const QRect area = rowsArea();
    const QHeaderView* columns = horizontalHeader();
    QPainter painter(viewport());
    for (QRect dirty : region) {
        dirty &= area;
        if (dirty.isEmpty())
            continue;
        for (const int row : shownRows(dirty)) {
            const int y = rowViewportPosition(row) + rowHeight(row) - 1;
            painter.fillRect(QRect(dirty.left(), y, dirty.width(), 1) & dirty, color);
        }
        int left = columns->visualIndexAt(isRightToLeft() ? dirty.right() : dirty.left());
        int right = columns->visualIndexAt(isRightToLeft() ? dirty.left() : dirty.right());
        if (left < 0)
            left = 0;
        if (right < 0)
            right = columns->count() - 1;
        for (int h = qMin(left, right); h <= qMax(left, right); ++h) {
            const int column = columns->logicalIndex(h);
            if (columns->isSectionHidden(column))
                continue;
            const int x = columnViewportPosition(column) + (isRightToLeft() ? 0 : columnWidth(column) - 1);
            painter.fillRect(QRect(x, dirty.top(), 1, dirty.height()) & dirty, color);
        }
    }
}

void TInformationList::SetEditTarget(const QString& tableName, const QString& keyField, bool editable)
{
    m_model->SetEditTarget(tableName, keyField);
    m_model->SetEditable(editable);
    setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                            | QAbstractItemView::AnyKeyPressed
                             : QAbstractItemView::NoEditTriggers);
}

void TInformationList::keyPressEvent(QKeyEvent* event)
{
    // Enter moves to the next column; on the last column it goes on to the
    // next row, as Tab does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && state() != QAbstractItemView::EditingState) {
        const QModelIndex current = currentIndex();
        if (current.isValid()) {
            const bool last = current.column() + 1 >= m_model->columnCount();
            const int row = last ? qMin(current.row() + 1, m_model->rowCount() - 1) : current.row();
            setCurrentIndex(m_model->index(row, last ? 0 : current.column() + 1));
            return;
        }
    }
    QTableView::keyPressEvent(event);
}
