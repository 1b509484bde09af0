#pragma once
// "另存为" of an information grid: asks for a file name and a format and
// writes all rows. Returns the file written, or empty when cancelled.

#include <QString>

class QWidget;
class TInformationList;

QString ExportGrid(TInformationList& grid, QWidget* parent = nullptr);
