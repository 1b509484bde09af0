/*
 * Gives a sheet grid's coded columns a code box as their cell editor and leaves other columns to
 * the standard editors. createEditor picks the editor by the model's item for the column.
 * setEditorData and setModelData move the code between the box and the cell, and a committed code
 * commits the cell at once. eventFilter keeps the editor open while its picker has the focus.
 */
#include "client/records/ui/SheetGridDelegate.h"

#include "client/records/SheetGridModel.h"
#include "client/structure/DBField.h"
#include "client/structure/ui/CustomDBLookUpCombox.h"

#include <QEvent>

TSheetGridDelegate::TSheetGridDelegate(TSheetGridModel* model, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model)
{ }

QWidget* TSheetGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const
{
    const TDBField* item = m_model->Item(index.column());
    // Columns with no item or no lookup get the default editor.
    if (!item || !item->Lookup)
        return QStyledItemDelegate::createEditor(parent, option, index);
    auto* box = new TCustomDBLookUpCombox(parent);
    box->setObjectName(QStringLiteral("DBEdit_") + item->FieldName);
    if (PrepareCodeBox)
        PrepareCodeBox(box, index.column());
    // A committed code ends the cell's edit at once.
    connect(box, &TCustomDBLookUpCombox::CodeCommitted, this, [this, box] {
        // createEditor is const but commitData is a signal; emitting it makes the view call
        // setModelData with this box.
        auto* self = const_cast<TSheetGridDelegate*>(this);
        emit self->commitData(box);
    });
    return box;
}

void TSheetGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* box = qobject_cast<TCustomDBLookUpCombox*>(editor)) {
        box->SetCode(index.data(Qt::EditRole).toString());
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void TSheetGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* box = qobject_cast<TCustomDBLookUpCombox*>(editor)) {
        // An entry left by Tab or a click elsewhere is taken first, as Enter
        // takes it: the grid would otherwise keep the cell's old code without
        // a word. A refused entry is said and leaves the code as it was.
        box->CommitEntry();
        // An unchanged code makes no setData call.
        if (box->Code() != index.data(Qt::EditRole).toString())
            model->setData(index, box->Code(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

void TSheetGridDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex& index) const
{
    if (!qobject_cast<TCustomDBLookUpCombox*>(editor)) {
        QStyledItemDelegate::updateEditorGeometry(editor, option, index);
        return;
    }
    QRect rect = option.rect;
    // Only the width grows: a 120-pixel cell gets a 220-pixel box, while a 300-pixel cell keeps
    // 300.
    rect.setWidth(qMax(rect.width(), MinCodeBoxWidth));
    editor->setGeometry(rect);
}

bool TSheetGridDelegate::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() == QEvent::FocusOut)
        if (auto* box = qobject_cast<TCustomDBLookUpCombox*>(object); box && box->IsChoosing())
            return false;
    return QStyledItemDelegate::eventFilter(object, event);
}
