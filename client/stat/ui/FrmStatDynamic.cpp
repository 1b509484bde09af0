/*
 * Shows a workbook of dynamic statistics in a read-only cell view with four buttons: print
 * preview, print, export to an Excel file, and close. Print and export failures raised as
 * EVarnelError are caught and shown as a failure message, so they never leave the click handlers.
 */
#include "client/stat/ui/FrmStatDynamic.h"

#include "client/report/workbook/view/Cell.h"
#include "client/shell/ui/MessageBoxes.h"
#include "common/errors/VarnelError.h"

#include <QBoxLayout>
#include <QDate>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>

TfrmStatDynamic::TfrmStatDynamic(const TWorkbook& sheet, QWidget* parent) : TFmBasicForm(parent)
{
    setWindowTitle(QStringLiteral("动态统计"));
    setObjectName(QStringLiteral("frmStatDynamic"));
    SetPlacement(TWindowPlacement::Large);
    auto* layout = new QVBoxLayout(this);
    Cell = new TCell(this);
    Cell->Workbook() = sheet;
    // Read-only is set after the sheet is loaded, so the user can view, print and export the
    // figures but not edit them.
    Cell->SetWorkbookReadonly(true);
    layout->addWidget(Cell, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnPreview = AddCommandButton(this, buttons, "btnPreview", QStringLiteral("打印预览"));
    btnPrint = AddCommandButton(this, buttons, "btnPrint", QStringLiteral("打    印"));
    btnExport = AddCommandButton(this, buttons, "btnExport", QStringLiteral("导出Excel"));
    btnClose = AddCommandButton(this, buttons, "btnClose", QStringLiteral("关  闭"));
    layout->addLayout(buttons);
    connect(btnPreview, &QPushButton::clicked, this, [this] { Cell->PrintPreview(0); });
    connect(btnPrint, &QPushButton::clicked, this, [this] {
        try {
            Cell->Print(0, true);
        } catch (const EVarnelError& e) {
            ShowFailure(this, QStringLiteral("打印失败！"), e);
        }
    });
    connect(btnExport, &QPushButton::clicked, this, [this] {
        // The suggested file name is the fixed prefix followed by today's date in yyyyMMdd form,
        // which is eight digits.
        QString path = QFileDialog::getSaveFileName(this, QStringLiteral("导出Excel"),
                                                    QStringLiteral("党员动态统计")
                                                        + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")),
                                                    QStringLiteral("Excel files(*.xlsx)"));
        // An empty path means the dialog was cancelled, so nothing is exported.
        if (path.isEmpty())
            return;
        // Only a path with no suffix at all gets ".xlsx" added; a name typed with any other ending
        // keeps that ending.
        if (QFileInfo(path).suffix().isEmpty())
            path += QStringLiteral(".xlsx");
        ExportTo(path);
    });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
}

// Returns true when the workbook was written. On EVarnelError it shows the message and returns
// false instead of throwing.
bool TfrmStatDynamic::ExportTo(const QString& path)
{
    try {
        Cell->Workbook().ExportExcelFile(path);
        return true;
    } catch (const EVarnelError& e) {
        ShowFailure(this, QStringLiteral("导出文件失败,请重试！"), e);
        return false;
    }
}
