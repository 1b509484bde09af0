#pragma once
// The cell-format dialog of a workbook view ("单元格格式"): font, size and
// style, horizontal and vertical alignment, the frame of the chosen cells
// (outline, inner lines, line style) and the decimals numbers are shown
// with. It opens on the format of the current cell and applies to every
// cell of the selection.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QPushButton;
class QSpinBox;
class TCell;

class TCellFormatDialog : public QDialog {
    Q_OBJECT
public:
    explicit TCellFormatDialog(TCell* cell, QWidget* parent = nullptr);

    // Applies the dialog's choices to the cell's selection.
    void Apply();

    QComboBox* cbFont = nullptr;
    QComboBox* cbSize = nullptr;
    QCheckBox* chkBold = nullptr;
    QCheckBox* chkItalic = nullptr;
    QCheckBox* chkUnderline = nullptr;
    QComboBox* cbHorizontal = nullptr; // 默认, 左对齐, 居中, 右对齐
    QComboBox* cbVertical = nullptr; // 默认, 顶端对齐, 垂直居中, 底端对齐
    QCheckBox* chkOutline = nullptr; // "外边框"
    QCheckBox* chkInner = nullptr; // "内部框线"
    QComboBox* cbLine = nullptr; // the TBorderStyle of the lines drawn
    QCheckBox* chkDecimals = nullptr; // "数值格式"
    QSpinBox* spDecimals = nullptr; // "小数位数"
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    TCell* m_cell;
};

// Opens the dialog on the cell's selection; true when it was applied.
bool ShowCellFormatDialog(QWidget* parent, TCell* cell);
