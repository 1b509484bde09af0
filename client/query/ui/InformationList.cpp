#include "client/query/ui/InformationList.h"

#include "client/query/ui/CodeBoxEditor.h"
#include "client/query/ui/CodeListEditor.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/WindowSettings.h"
#include "client/shell/ui/MessageBoxes.h"

#include <QCache>
#include <QHeaderView>
#include <QHideEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStaticText>
#include <QStyledItemDelegate>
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
        // every other cell is its background and one line of text, whose
        // laid-out glyphs are kept: scrolling a long list paints thousands of
        // screens of mostly repeated texts (codes, organization names).
        if (option.state & (QStyle::State_Selected | QStyle::State_HasFocus))
            return QStyledItemDelegate::paint(painter, option, index);
        const QBrush background = backgroundOf(index);
        if (background.style() != Qt::NoBrush)
            painter->fillRect(option.rect, background);
        const QString text = index.data(Qt::DisplayRole).toString();
        if (text.isEmpty())
            return;
        const QRect area = option.rect.adjusted(kTextMargin, 0, -kTextMargin, 0);
        QStaticText* laid = m_laidOut.object(text);
        if (!laid || laid->textFormat() != Qt::PlainText) {
            laid = new QStaticText(text);
            laid->setTextFormat(Qt::PlainText);
            laid->setPerformanceHint(QStaticText::AggressiveCaching);
            laid->prepare(QTransform(), option.font);
            m_laidOut.insert(text, laid);
        }
        painter->save();
        painter->setFont(option.font);
        painter->setPen(m_grid->OddEvenRowDifColor() ? QColor(Qt::black) : option.palette.color(QPalette::Text));
        if (laid->size().width() > area.width()) {
            painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                              option.fontMetrics.elidedText(text, Qt::ElideRight, area.width()));
        } else {
            const qreal top = area.top() + (area.height() - laid->size().height()) / 2;
            painter->setClipRect(option.rect);
            painter->drawStaticText(QPointF(area.left(), top), *laid);
        }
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
        // Record numbers count from 1: odd records in the tip colour.
        if (m_grid->OddEvenRowDifColor())
            return (index.row() + 1) % 2 ? QColor(255, 255, 225) : QColor(214, 223, 247);
        if (m_grid->ListModel()->Column(index.column()).Required)
            return SystemInfo().RequiredColor;
        return {};
    }

    TInformationList* m_grid;
    mutable QCache<QString, QStaticText> m_laidOut{20000};
};

} // namespace

TInformationList::TInformationList(QWidget* parent) : QTableView(parent), m_model(new TInformationListModel(this))
{
    setModel(m_model);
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
    viewport()->update();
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
