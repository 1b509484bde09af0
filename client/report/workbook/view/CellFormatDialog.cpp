/*
 * Builds a modal format dialog over a TCell view. The constructor fills the font, size, style and
 * alignment controls from the current cell's format, lays them out in four groups and wires the
 * buttons. Apply reads the controls once, writes the same font, style and alignment into each cell
 * of the clamped selection through FormatRange, then draws borders and repaints. OK runs Apply
 * before accept; Cancel rejects and leaves the workbook untouched. The dialog keeps the TCell
 * pointer, so the cell must outlive it.
 */
#include "client/report/workbook/view/CellFormatDialog.h"

#include "client/report/workbook/view/Cell.h"
#include "client/report/workbook/view/CellFormatBar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <utility>

namespace {

// The alignment flags by combo index; index 0 keeps the default.
constexpr int kHorizontal[] = {0, CellAlign::Left, CellAlign::Center, CellAlign::Right};
// Both tables have four entries, one per item of their combo box, so Apply can index them directly
// with the combo index.
constexpr int kVertical[] = {0, CellAlign::Top, CellAlign::Middle, CellAlign::Bottom};

// The search starts at 1, so a value of 0 (no flag in that direction) and any flag not in the
// table both give index 0, the default item; e.g. CellAlign::Center in kHorizontal gives 2.
int indexOf(const int* flags, int count, int value)
{
    for (int i = 1; i < count; ++i)
        if (flags[i] == value)
            return i;
    return 0;
}

} // namespace

TCellFormatDialog::TCellFormatDialog(TCell* cell, QWidget* parent) : QDialog(parent), m_cell(cell)
{
    setWindowTitle(QStringLiteral("单元格格式"));
    const TWorkbook& book = std::as_const(*cell).Workbook();
    const int sheet = book.CurrentSheet();
    int col = cell->CurrentColumn();
    int row = cell->CurrentRow();
    // When the current position is not a cell of the sheet the dialog reads cell (1, 1) instead;
    // if that is not a cell either, the controls keep their defaults.
    if (!book.Sheet(sheet).isCell(col, row))
        col = row = 1;
    const bool there = book.Sheet(sheet).isCell(col, row);

    cbFont = new QComboBox(this);
    // The workbook's own fonts come first, then each system family not yet listed, so no family
    // appears twice.
    QStringList families = book.Fonts();
    for (const QString& family : QFontDatabase::families())
        if (!families.contains(family))
            families << family;
    cbFont->addItems(families);
    cbSize = new QComboBox(this);
    cbSize->addItems(TCellFormatBar::Sizes());
    chkBold = new QCheckBox(QStringLiteral("粗体"), this);
    chkItalic = new QCheckBox(QStringLiteral("斜体"), this);
    chkUnderline = new QCheckBox(QStringLiteral("下划线"), this);
    cbHorizontal = new QComboBox(this);
    cbHorizontal->addItems(
        {QStringLiteral("默认"), QStringLiteral("左对齐"), QStringLiteral("居中"), QStringLiteral("右对齐")});
    cbVertical = new QComboBox(this);
    cbVertical->addItems(
        {QStringLiteral("默认"), QStringLiteral("顶端对齐"), QStringLiteral("垂直居中"), QStringLiteral("底端对齐")});
    chkOutline = new QCheckBox(QStringLiteral("外边框"), this);
    chkInner = new QCheckBox(QStringLiteral("内部框线"), this);
    cbLine = new QComboBox(this);
    cbLine->addItems({QStringLiteral("无"), QStringLiteral("细线"), QStringLiteral("中等"), QStringLiteral("虚线"),
                      QStringLiteral("点线"), QStringLiteral("粗线"), QStringLiteral("双线")});
    // The combo index is passed on as the border style, so the item order has to follow the style
    // values.
    cbLine->setCurrentIndex(BorderThin);
    chkDecimals = new QCheckBox(QStringLiteral("数值格式"), this);
    spDecimals = new QSpinBox(this);
    spDecimals->setRange(0, 6);
    spDecimals->setPrefix(QStringLiteral("小数位数 "));

    if (there) {
        const QString family = book.FontName(book.CellFont(col, row, sheet));
        // A family or size missing from the list is appended first, because setCurrentText on a
        // non-editable combo only selects an existing item.
        if (cbFont->findText(family) < 0)
            cbFont->addItem(family);
        cbFont->setCurrentText(family);
        const QString size = QString::number(book.CellFontSize(col, row, sheet));
        if (cbSize->findText(size) < 0)
            cbSize->addItem(size);
        cbSize->setCurrentText(size);
        const int style = book.CellFontStyle(col, row, sheet);
        chkBold->setChecked(style & CellStyle::Bold);
        chkItalic->setChecked(style & CellStyle::Italic);
        chkUnderline->setChecked(style & CellStyle::Underline);
        const int align = book.CellAlign(col, row, sheet);
        // Each direction is masked out of the combined flags before the lookup; e.g. Right|Bottom
        // gives index 3 in both combos.
        cbHorizontal->setCurrentIndex(indexOf(kHorizontal, 4, align & CellAlign::HorizontalMask));
        cbVertical->setCurrentIndex(indexOf(kVertical, 4, align & CellAlign::VerticalMask));
    }

    auto* font = new QGroupBox(QStringLiteral("字体"), this);
    auto* fontForm = new QFormLayout(font);
    fontForm->addRow(QStringLiteral("字体"), cbFont);
    fontForm->addRow(QStringLiteral("字号"), cbSize);
    auto* styles = new QHBoxLayout;
    styles->addWidget(chkBold);
    styles->addWidget(chkItalic);
    styles->addWidget(chkUnderline);
    fontForm->addRow(QStringLiteral("字形"), styles);
    auto* align = new QGroupBox(QStringLiteral("对齐"), this);
    auto* alignForm = new QFormLayout(align);
    alignForm->addRow(QStringLiteral("水平对齐"), cbHorizontal);
    alignForm->addRow(QStringLiteral("垂直对齐"), cbVertical);
    auto* border = new QGroupBox(QStringLiteral("边框"), this);
    auto* borderForm = new QFormLayout(border);
    auto* sides = new QHBoxLayout;
    sides->addWidget(chkOutline);
    sides->addWidget(chkInner);
    borderForm->addRow(QStringLiteral("框线"), sides);
    borderForm->addRow(QStringLiteral("线型"), cbLine);
    auto* number = new QGroupBox(QStringLiteral("数字"), this);
    auto* numberLayout = new QHBoxLayout(number);
    numberLayout->addWidget(chkDecimals);
    numberLayout->addWidget(spDecimals);
    auto* buttons = new QDialogButtonBox(this);
    btnOk = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    btnCancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    auto* layout = new QVBoxLayout(this);
    for (QWidget* w : {static_cast<QWidget*>(font), static_cast<QWidget*>(align), static_cast<QWidget*>(border),
                       static_cast<QWidget*>(number)})
        layout->addWidget(w);
    layout->addWidget(buttons);
    connect(btnOk, &QPushButton::clicked, this, [this] {
        Apply();
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TCellFormatDialog::Apply()
{
    TWorkbook& book = m_cell->Workbook();
    const int sheet = book.CurrentSheet();
    TCellRange range = m_cell->Selection();
    // The selection end is clamped to count minus one; e.g. a selection to column 100 on a sheet
    // with 20 columns ends at column 19.
    range.col2 = std::min(range.col2, book.ColumnCount(sheet) - 1);
    range.row2 = std::min(range.row2, book.RowCount(sheet) - 1);
    // An inverted range, or one starting at column or row 0, changes nothing.
    if (!range.isValid() || range.col1 < 1 || range.row1 < 1)
        return;
    const int fontIndex = book.FontIndex(cbFont->currentText());
    bool sized = false;
    const double size = cbSize->currentText().toDouble(&sized);
    const int style = (chkBold->isChecked() ? int(CellStyle::Bold) : 0)
        | (chkItalic->isChecked() ? int(CellStyle::Italic) : 0)
        | (chkUnderline->isChecked() ? int(CellStyle::Underline) : 0);
    const int align = kHorizontal[cbHorizontal->currentIndex()] | kVertical[cbVertical->currentIndex()];
    const bool decimals = chkDecimals->isChecked();
    // The spin box limits places to 0 to 6; with 2, the number 3.14159 is shown as "3.14", always
    // with a '.' separator from the C locale.
    const int places = spDecimals->value();
    book.FormatRange(range, sheet, [&](TCellData& c) {
        c.font = fontIndex;
        // A size that is not a number or not positive keeps each cell's own size, while font,
        // style and alignment are always overwritten; the default alignment items write 0.
        if (sized && size > 0)
            c.size = size;
        c.style = style;
        c.align = align;
        // Numbers are shown with the chosen decimals; the value stays.
        if (decimals && c.hasNumber)
            c.text = QLocale::c().toString(c.number, 'f', places);
    });
    // With neither box checked the borders stay as they are; both boxes draw outline and inner
    // lines in one call, the outline alone passes false.
    const int line = cbLine->currentIndex();
    if (chkOutline->isChecked() && chkInner->isChecked())
        book.DrawRangeBorders(range, sheet, line, true);
    else if (chkOutline->isChecked())
        book.DrawRangeBorders(range, sheet, line, false);
    else if (chkInner->isChecked()) {
        // The lines between the cells only.
        for (int r = range.row1; r <= range.row2; ++r)
            for (int c = range.col1; c <= range.col2; ++c) {
                // Each cell gets only the sides facing another cell of the range; in a 2×2 range
                // the top-left cell gets right and bottom, the bottom-right left and top.
                if (c > range.col1)
                    book.SetCellBorder(c, r, sheet, SideLeft, line);
                if (c < range.col2)
                    book.SetCellBorder(c, r, sheet, SideRight, line);
                if (r > range.row1)
                    book.SetCellBorder(c, r, sheet, SideTop, line);
                if (r < range.row2)
                    book.SetCellBorder(c, r, sheet, SideBottom, line);
            }
    }
    m_cell->viewport()->update();
}

bool ShowCellFormatDialog(QWidget* parent, TCell* cell)
{
    TCellFormatDialog dialog(cell, parent);
    return dialog.exec() == QDialog::Accepted;
}
