#pragma once
// "统计结果": a counted table on the workbook view, read-only, with export
// to xlsx, print preview and printing through the sheet renderer, and
// "图形分析" for the selected row or column.

#include "client/report/workbook/Workbook.h"
#include "client/shell/ui/FmBasicForm.h"

#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class TCell;

// The captions and values of a selected row or column.
struct TChartData {
    QString Title;
    QStringList Captions;
    std::vector<double> Values;
};

// Checks the selection of a result grid (header row 1, header column 1) as
// "图形分析" does and collects its data; the refusal text otherwise.
std::optional<TChartData> ChartDataOfSelection(const TWorkbook& book, const TCellRange& selection, bool skipZeros,
                                               QString& refusal);

class TFrmStatReportShow : public TFmBasicForm {
    Q_OBJECT
public:
    TFrmStatReportShow(const QString& title, const TWorkbook& result, QWidget* parent = nullptr);

    // Writes the result as xlsx; false (and a message) when it fails.
    bool ExportTo(const QString& path);
    // "图形分析" on the current selection: the chart window, or a message.
    void ShowChart();

    TCell* Cell = nullptr;
    QLabel* lblTitle = nullptr;
    QCheckBox* chkSkipZeros = nullptr; // "排除0单元"
    QPushButton* btnExport = nullptr; // "导出Excel"
    QPushButton* btnPreview = nullptr; // "打印预览"
    QPushButton* btnPrint = nullptr; // "打    印"
    QPushButton* btnChart = nullptr; // "图形分析"
    QPushButton* btnClose = nullptr;

private:
    void exportWithDialog();
};
