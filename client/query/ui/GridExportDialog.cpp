/*
 * Selects every row of the grid and asks for a file name under the export filters, the first
 * chosen by default. The chosen filter's position picks the format, and the list model is written
 * under the name ExportFileName derives.
 */
#include "client/query/ui/GridExportDialog.h"

#include "client/query/GridExport.h"
#include "client/query/ui/InformationList.h"

#include <QFileDialog>

QString ExportGrid(TInformationList& grid, QWidget* parent)
{
    grid.selectAll();
    const QStringList filters = ExportFilters();
    QString chosen = filters.first();
    const QString name =
        QFileDialog::getSaveFileName(parent ? parent : &grid, QStringLiteral("另存为"), QStringLiteral("file1.xlsx"),
                                     filters.join(QStringLiteral(";;")), &chosen);
    // Cancelled: nothing is written.
    if (name.isEmpty())
        return {};
    const TExportFormat format = ExportFormatAt(filters.indexOf(chosen));
    const QString path = ExportFileName(name, format);
    ExportList(*grid.ListModel(), path, format);
    return path;
}
