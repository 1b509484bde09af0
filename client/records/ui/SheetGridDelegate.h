#pragma once
// The cell editors of a sheet grid: coded columns are edited in a code box
// that the sheet prepares (list filter, chooser); other columns in a line
// edit.

#include <QStyledItemDelegate>

#include <functional>

class TCustomDBLookUpCombox;
class TSheetGridModel;

class TSheetGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TSheetGridDelegate(TSheetGridModel* model, QObject* parent = nullptr);

    // Prepares a new code box for the coded column's item.
    std::function<void(TCustomDBLookUpCombox*, int column)> PrepareCodeBox;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    // A code box is never narrower than a card's code field with room for
    // its text beside the button and the arrow.
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    static constexpr int MinCodeBoxWidth = 220;

protected:
    // A code box whose picker is open keeps its cell: the picker taking the
    // focus does not close it, so the chosen code reaches the cell.
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    TSheetGridModel* m_model;
};
