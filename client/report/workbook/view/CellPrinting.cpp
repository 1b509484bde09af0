/*
 * Opens Qt print dialogs for one sheet, each on a high-resolution QPrinter laid out from the
 * sheet's page setup by SheetPageLayout, and writes the workbook to a file. Page setup copies the
 * user's choices back into the sheet; preview and printing both draw through PaintSheetPages.
 */
#include "client/report/workbook/view/CellPrinting.h"

#include "client/report/workbook/SheetPages.h"
#include "client/report/workbook/Workbook.h"
#include "client/report/workbook/WorkbookHtml.h"
#include "client/report/workbook/WorkbookXlsx.h"
#include "client/shell/ui/MessageBoxes.h"
#include "common/errors/VarnelError.h"

#include <QFileInfo>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

bool ShowPageSetupDialog(QWidget* parent, TWorkbook& book, int sheet)
{
    TPageSetup& page = book.Sheet(sheet).page;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(SheetPageLayout(page));
    QPageSetupDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("页面设置"));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Only orientation, paper and margins come from the layout; other fields keep their values, so
    // the comparison below sees only these.
    const QPageLayout layout = printer.pageLayout();
    TPageSetup changed = page;
    changed.orientation = layout.orientation() == QPageLayout::Landscape ? TPageSetup::Landscape : TPageSetup::Portrait;
    changed.paper = layout.pageSize().id();
    // Width and height are stored only for custom paper; a standard size is kept by its id.
    if (changed.paper == QPageSize::Custom) {
        const QSizeF mm = layout.pageSize().size(QPageSize::Millimeter);
        changed.paperWidthMm = mm.width();
        changed.paperHeightMm = mm.height();
    }
    const QMarginsF m = layout.margins(QPageLayout::Millimeter);
    changed.marginLeftMm = m.left();
    changed.marginTopMm = m.top();
    changed.marginRightMm = m.right();
    changed.marginBottomMm = m.bottom();
    const bool different = !(changed == page);
    // The page is written back even when unchanged; only the return value tells the caller.
    page = changed;
    return different;
}

void ShowPrintPreview(QWidget* parent, const TWorkbook& book, int sheet)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(SheetPageLayout(book.Sheet(sheet).page));
    QPrintPreviewDialog preview(&printer, parent);
    preview.setWindowTitle(QStringLiteral("打印预览 - %1").arg(book.SheetLabel(sheet)));
    // The lambda captures book by reference, which holds because exec blocks until the preview
    // closes.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&](QPrinter* p) { PaintSheetPages(*p, book, sheet); });
    preview.exec();
}

bool PrintSheet(QWidget* parent, const TWorkbook& book, int sheet, bool askPrinter)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(SheetPageLayout(book.Sheet(sheet).page));
    printer.setDocName(book.SheetLabel(sheet));
    if (askPrinter) {
        QPrintDialog dialog(&printer, parent);
        if (dialog.exec() != QDialog::Accepted)
            return false;
    }
    PaintSheetPages(printer, book, sheet);
    return true;
}

bool ExportWorkbookFile(QWidget* parent, const TWorkbook& book, const QString& path)
{
    // The suffix is compared without case, so "Report.HTML" is written as HTML; any other suffix,
    // ".htm" included, gives xlsx.
    const bool html = QFileInfo(path).suffix().compare(QLatin1String("html"), Qt::CaseInsensitive) == 0;
    try {
        if (html)
            WriteHtmlFile(book, path);
        else
            WriteXlsxFile(book, path);
    } catch (const EVarnelError& e) {
        // Only EVarnelError is caught; the message names the format that failed.
        ShowFailure(parent,
                    html ? QStringLiteral("导出Html文件失败！请重试！") : QStringLiteral("导出EXCEL文件失败！请重试！"),
                    e);
        return false;
    }
    ShowInfo(parent, html ? QStringLiteral("导出Html文件成功！") : QStringLiteral("导出EXCEL文件成功！"));
    return true;
}
