#include "client/query/ui/InformationList.h"

#include "client/query/ui/CodeBoxEditor.h"
#include "client/query/ui/CodeListEditor.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/ui/MessageBoxes.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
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

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (m_grid->OddEvenRowDifColor()) {
            // Record numbers count from 1: odd records in the tip colour.
            option->backgroundBrush = (index.row() + 1) % 2 ? QColor(255, 255, 225) : QColor(214, 223, 247);
            option->palette.setColor(QPalette::Text, Qt::black);
        } else if (m_grid->ListModel()->Column(index.column()).Required) {
            option->backgroundBrush = SystemInfo().RequiredColor;
        }
    }

private:
    TInformationList* m_grid;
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

void TInformationList::fitColumns()
{
    const int charWidth = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    // Wide enough for the values and for the whole column title.
    for (int c = 0; c < m_model->columnCount(); ++c)
        setColumnWidth(c,
                       qMax(m_model->Column(c).DisplayWidth * charWidth + 8, horizontalHeader()->sectionSizeHint(c)));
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
