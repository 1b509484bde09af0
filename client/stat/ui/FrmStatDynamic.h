#pragma once
// "动态统计": the filled dynamic-statistics sheet, read-only, with print
// preview, printing and export.

#include "client/report/workbook/Workbook.h"
#include "client/shell/ui/FmBasicForm.h"

class QPushButton;
class TCell;

class TfrmStatDynamic : public TFmBasicForm {
    Q_OBJECT
public:
    explicit TfrmStatDynamic(const TWorkbook& sheet, QWidget* parent = nullptr);

    bool ExportTo(const QString& path);

    TCell* Cell = nullptr;
    QPushButton* btnPreview = nullptr; // "打印预览"
    QPushButton* btnPrint = nullptr; // "打    印"
    QPushButton* btnExport = nullptr; // "导出Excel"
    QPushButton* btnClose = nullptr;
};
