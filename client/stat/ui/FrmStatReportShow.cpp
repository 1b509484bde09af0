/*
 * Shows a counted workbook read-only under an enlarged title, with export to xlsx, preview,
 * printing and a chart of one selected row or column. ChartDataOfSelection is a free function over
 * a workbook and a selection, so its checks can run without the window. ShowChart passes it the
 * view's selection and the zero checkbox, then opens TFmShowChart or shows the refusal text. Every
 * call here uses sheet 0 only. Row 1 and column 1 hold the headers, and data start at index 2.
 */
#include "client/stat/ui/FrmStatReportShow.h"

#include "client/report/workbook/view/Cell.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/stat/ui/FmShowChart.h"
#include "common/errors/VarnelError.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

std::optional<TChartData> ChartDataOfSelection(const TWorkbook& book, const TCellRange& selection, bool skipZeros,
                                               QString& refusal)
{
    // Normalizing puts the corners in order, so the checks and the from/to bounds below can treat
    // col1/row1 as the lower ends.
    const TCellRange s = TCellRange::normalized(selection.col1, selection.row1, selection.col2, selection.row2);
    const int lastCol = book.ColumnCount(0) - 1;
    const int lastRow = book.RowCount(0) - 1;
    // The single-cell case is checked before the rectangle case, so a single cell gets its own
    // message.
    if (s.col1 == s.col2 && s.row1 == s.row2) {
        refusal = QStringLiteral("不能对一个单元格进行分析，请选择需要分析的数据行或列！");
        return std::nullopt;
    }
    if (s.col1 != s.col2 && s.row1 != s.row2) {
        refusal = QStringLiteral("只能对一行或一列的数据进行分析！");
        return std::nullopt;
    }
    const bool isRow = s.row1 == s.row2;
    // Row 1 is the caption row, so a row selection must lie at row 2 or below. The same rule
    // applies to columns in the check after this one.
    if (isRow && s.row1 <= 1) {
        refusal = QStringLiteral("请选择需要分析的数据行！");
        return std::nullopt;
    }
    if (!isRow && s.col1 <= 1) {
        refusal = QStringLiteral("请选择需要分析的数据列！");
        return std::nullopt;
    }
    TChartData data;
    // The title comes from the header cell of the selected row (column 1) or of the selected
    // column (row 1).
    data.Title = isRow ? book.CellText(1, s.row1, 0).trimmed() : book.CellText(s.col1, 1, 0).trimmed();
    bool anyValue = false;
    // The range is clamped to skip a header cell that the selection includes and to stop at the
    // sheet's last row or column. For example, a row selected from column 1 to 10 on a sheet with
    // lastCol 5 reads columns 2 to 5.
    const int from = std::max(2, isRow ? s.col1 : s.row1);
    const int to = std::min(isRow ? lastCol : lastRow, isRow ? s.col2 : s.row2);
    for (int i = from; i <= to; ++i) {
        const int col = isRow ? i : s.col1;
        const int row = isRow ? s.row1 : i;
        const QString text = book.CellText(col, row, 0).trimmed();
        // Blank cells are skipped and do not count toward anyValue.
        if (text.isEmpty())
            continue;
        anyValue = true;
        // A single non-blank cell that is not a number refuses the whole selection.
        if (!book.CellHasNumber(col, row, 0)) {
            refusal = QStringLiteral("只能分析数字！");
            return std::nullopt;
        }
        const double v = book.CellNumber(col, row, 0);
        // A skipped zero has already set anyValue, so an all-zero selection with skipZeros returns
        // data with no values instead of a refusal.
        if (skipZeros && v == 0)
            continue;
        data.Captions << (isRow ? book.CellText(col, 1, 0) : book.CellText(1, row, 0)).trimmed();
        data.Values.push_back(v);
    }
    // A refusal here means every cell in range was blank.
    if (!anyValue) {
        refusal = QStringLiteral("没有可分析的数据！");
        return std::nullopt;
    }
    return data;
}

TFrmStatReportShow::TFrmStatReportShow(const QString& title, const TWorkbook& result, QWidget* parent)
    : TFmBasicForm(parent)
{
    setWindowTitle(QStringLiteral("统计结果"));
    setObjectName(QStringLiteral("FrmStatReportShow"));
    SetPlacement(TWindowPlacement::Large);
    auto* layout = new QVBoxLayout(this);
    lblTitle = new QLabel(title.trimmed(), this);
    lblTitle->setAlignment(Qt::AlignCenter);
    QFont big = lblTitle->font();
    // The title font is scaled by 1.5, so a 10 pt font becomes 15 pt.
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    lblTitle->setFont(big);
    layout->addWidget(lblTitle);
    Cell = new TCell(this);
    // Workbook() returns the view's workbook by reference, and result is assigned into it.
    Cell->Workbook() = result;
    Cell->SetWorkbookReadonly(true);
    layout->addWidget(Cell, 1);
    auto* buttons = new QHBoxLayout;
    chkSkipZeros = new QCheckBox(QStringLiteral("排除0单元"), this);
    buttons->addWidget(chkSkipZeros);
    buttons->addStretch();
    btnChart = AddCommandButton(this, buttons, "btnChart", QStringLiteral("图形分析"));
    btnExport = AddCommandButton(this, buttons, "btnExport", QStringLiteral("导出Excel"));
    btnPreview = AddCommandButton(this, buttons, "btnPreview", QStringLiteral("打印预览"));
    btnPrint = AddCommandButton(this, buttons, "btnPrint", QStringLiteral("打    印"));
    btnClose = AddCommandButton(this, buttons, "btnClose", QStringLiteral("关  闭"));
    layout->addLayout(buttons);

    connect(btnChart, &QPushButton::clicked, this, &TFrmStatReportShow::ShowChart);
    connect(btnExport, &QPushButton::clicked, this, &TFrmStatReportShow::exportWithDialog);
    connect(btnPreview, &QPushButton::clicked, this, [this] { Cell->PrintPreview(0); });
    connect(btnPrint, &QPushButton::clicked, this, [this] {
        // Only printing is wrapped; a print failure is shown in a box rather than leaving the
        // handler.
        try {
            Cell->Print(0, true);
        } catch (const EVarnelError& e) {
            ShowFailure(this, QStringLiteral("打印失败！"), e);
        }
    });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
}

bool TFrmStatReportShow::ExportTo(const QString& path)
{
    try {
        Cell->Workbook().ExportExcelFile(path);
        return true;
    } catch (const EVarnelError& e) {
        ShowFailure(this, QStringLiteral("导出文件失败,请重试！"), e);
        return false;
    }
}

void TFrmStatReportShow::exportWithDialog()
{
    // The title text is offered as the file name.
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("导出Excel"), lblTitle->text(),
                                                QStringLiteral("Excel files(*.xlsx)"));
    if (path.isEmpty())
        return;
    // The extension is added only when there is none, so "统计" becomes "统计.xlsx" while "a.xls"
    // stays as typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".xlsx");
    // The result is ignored because ExportTo has already shown any failure.
    ExportTo(path);
}

void TFrmStatReportShow::ShowChart()
{
    QString refusal;
    const auto data = ChartDataOfSelection(Cell->Workbook(), Cell->Selection(), chkSkipZeros->isChecked(), refusal);
    if (!data) {
        ShowInfo(this, refusal);
        return;
    }
    TFmShowChart chart(data->Title, data->Captions, data->Values, this);
    chart.exec();
}
