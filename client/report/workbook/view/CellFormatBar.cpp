/*
 * Links a row of font, size, style, alignment and page setup controls to a TCell view. Each edit
 * goes through apply, which checks that the selection lies inside the current sheet, hands a
 * per-cell change to the workbook's FormatRange and repaints the viewport. ShowCurrent reads the
 * current cell's format back onto the controls. It runs once at construction and again whenever
 * the view reports a selection or sheet change. While it runs, m_showing is set and the combo
 * signals are blocked, so filling the controls never writes back into the workbook.
 */
#include "client/report/workbook/view/CellFormatBar.h"

#include "client/report/workbook/view/Cell.h"
#include "client/report/workbook/view/CellPrinting.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

#include <utility>

namespace {

QToolButton* toolButton(QWidget* parent, const QString& text, bool checkable)
{
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(text);
    b->setCheckable(checkable);
    return b;
}

} // namespace

const QStringList& TCellFormatBar::Sizes()
{
    static const QStringList sizes{"5",  "6",  "7",  "8",  "9",  "10", "10.5", "11", "12", "14",
                                   "16", "18", "20", "22", "24", "26", "28",   "36", "48", "72"};
    return sizes;
}

TCellFormatBar::TCellFormatBar(TCell* cell, QWidget* parent) : QWidget(parent), m_cell(cell)
{
    cbFont = new QComboBox(this);
    cbFont->setToolTip(QStringLiteral("字体"));
    // Workbook fonts come first, then the default font at the very front if it is missing, then
    // system families not already listed, so no name appears twice.
    QStringList families = cell->Workbook().Fonts();
    if (!families.contains(TWorkbook::DefaultFontName()))
        families.prepend(TWorkbook::DefaultFontName());
    for (const QString& family : QFontDatabase::families())
        if (!families.contains(family))
            families << family;
    cbFont->addItems(families);
    cbSize = new QComboBox(this);
    cbSize->setToolTip(QStringLiteral("字号"));
    cbSize->addItems(Sizes());
    btnBold = toolButton(this, QStringLiteral("粗体"), true);
    btnItalic = toolButton(this, QStringLiteral("斜体"), true);
    btnUnderline = toolButton(this, QStringLiteral("下划线"), true);
    btnLeft = toolButton(this, QStringLiteral("左对齐"), false);
    btnCenter = toolButton(this, QStringLiteral("居中"), false);
    btnRight = toolButton(this, QStringLiteral("右对齐"), false);
    btnPageSetup = new QPushButton(QStringLiteral("页面设置"), this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(cbFont);
    layout->addWidget(cbSize);
    for (QToolButton* b : {btnBold, btnItalic, btnUnderline, btnLeft, btnCenter, btnRight})
        layout->addWidget(b);
    layout->addWidget(btnPageSetup);
    layout->addStretch();

    // currentTextChanged also fires when the text is set from code, which is why ShowCurrent
    // blocks these two combos.
    connect(cbFont, &QComboBox::currentTextChanged, this, &TCellFormatBar::setFont);
    connect(cbSize, &QComboBox::currentTextChanged, this, &TCellFormatBar::setSize);
    // For a checkable button, clicked carries the new checked state; the alignment buttons are not
    // checkable and ignore it.
    connect(btnBold, &QToolButton::clicked, this, [this](bool on) { toggleStyle(CellStyle::Bold, on); });
    connect(btnItalic, &QToolButton::clicked, this, [this](bool on) { toggleStyle(CellStyle::Italic, on); });
    connect(btnUnderline, &QToolButton::clicked, this, [this](bool on) { toggleStyle(CellStyle::Underline, on); });
    connect(btnLeft, &QToolButton::clicked, this, [this] { setAlign(CellAlign::Left); });
    connect(btnCenter, &QToolButton::clicked, this, [this] { setAlign(CellAlign::Center); });
    connect(btnRight, &QToolButton::clicked, this, [this] { setAlign(CellAlign::Right); });
    connect(btnPageSetup, &QPushButton::clicked, this, &TCellFormatBar::pageSetup);
    connect(cell, &TCell::OnSelChanged, this, [this] { ShowCurrent(); });
    connect(cell, &TCell::OnSheetChanged, this, [this] { ShowCurrent(); });
    ShowCurrent();
}

template <typename F> void TCellFormatBar::apply(F change)
{
    if (m_showing)
        return;
    const TCellRange range = m_cell->Selection();
    TWorkbook& book = m_cell->Workbook();
    const int sheet = book.CurrentSheet();
    // Column and row 0 are headers, so with ColumnCount 10 only columns 1 to 9 qualify. A
    // selection reaching past the sheet is refused whole rather than clipped.
    if (!range.isValid() || range.col1 < 1 || range.row1 < 1 || range.col2 >= book.ColumnCount(sheet)
        || range.row2 >= book.RowCount(sheet))
        return;
    book.FormatRange(range, sheet, change);
    // Workbook changes only show on the next paint, so the viewport is asked to repaint.
    m_cell->viewport()->update();
}

void TCellFormatBar::setFont(const QString& family)
{
    if (m_showing || family.isEmpty())
        return;
    const int index = m_cell->Workbook().FontIndex(family);
    apply([index](TCellData& c) { c.font = index; });
}

void TCellFormatBar::setSize(const QString& points)
{
    bool ok = false;
    // "10.5" parses to 10.5. Text that is not a number, or is zero or negative, changes nothing.
    const double size = points.toDouble(&ok);
    if (!ok || size <= 0)
        return;
    apply([size](TCellData& c) { c.size = size; });
}

void TCellFormatBar::toggleStyle(int flag, bool on)
{
    // Only the given bit changes; clearing Bold from a bold italic cell leaves it italic.
    apply([flag, on](TCellData& c) { c.style = on ? (c.style | flag) : (c.style & ~flag); });
}

void TCellFormatBar::setAlign(int flag)
{
    apply([flag](TCellData& c) {
        // A cell without a vertical alignment keeps the default middle.
        const int vertical = c.align & CellAlign::VerticalMask;
        c.align = flag | (vertical ? vertical : int(CellAlign::Middle));
    });
}

void TCellFormatBar::pageSetup()
{
    TWorkbook& book = m_cell->Workbook();
    const int current = book.CurrentSheet();
    // A cancelled dialog leaves every sheet's page setup untouched.
    if (!ShowPageSetupDialog(this, book, current))
        return;
    // The sheets are pages of one printed document: they share the setup.
    for (int s = 0; s < book.SheetCount(); ++s)
        book.Sheet(s).page = book.Sheet(current).page;
}

void TCellFormatBar::ShowCurrent()
{
    // std::as_const picks the const Workbook() overload, so this read-only pass does not trigger
    // the refresh promised after changes.
    const TWorkbook& book = std::as_const(*m_cell).Workbook();
    const int sheet = book.CurrentSheet();
    const int col = m_cell->CurrentColumn();
    const int row = m_cell->CurrentRow();
    // A current cell outside the sheet leaves the controls showing their previous values.
    if (col < 1 || row < 1 || col >= book.ColumnCount(sheet) || row >= book.RowCount(sheet))
        return;
    m_showing = true;
    const QSignalBlocker fontBlock(cbFont);
    const QSignalBlocker sizeBlock(cbSize);
    const QString family = book.FontName(book.CellFont(col, row, sheet));
    // A non-editable combo only selects text it already holds, so a font or size missing from the
    // list is appended first.
    if (cbFont->findText(family) < 0)
        cbFont->addItem(family);
    cbFont->setCurrentText(family);
    // QString::number gives "12" for 12.0 and "10.5" for 10.5, matching the entries in Sizes().
    const QString size = QString::number(book.CellFontSize(col, row, sheet));
    if (cbSize->findText(size) < 0)
        cbSize->addItem(size);
    cbSize->setCurrentText(size);
    const int style = book.CellFontStyle(col, row, sheet);
    btnBold->setChecked(style & CellStyle::Bold);
    btnItalic->setChecked(style & CellStyle::Italic);
    btnUnderline->setChecked(style & CellStyle::Underline);
    m_showing = false;
}
