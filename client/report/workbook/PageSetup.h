#pragma once
// How a sheet is put on paper. Lengths are millimetres; the paper is a
// QPageSize id, or custom with its own width and height.

#include <QPageSize>
#include <QSizeF>

struct TPageSetup {
    enum Orientation : int { Portrait = 0, Landscape = 1 };
    int orientation = Portrait;
    int paper = QPageSize::A4; // QPageSize::PageSizeId
    double paperWidthMm = 0; // only for QPageSize::Custom
    double paperHeightMm = 0;
    double marginLeftMm = 15, marginTopMm = 15, marginRightMm = 15, marginBottomMm = 15;
    bool printGridLines = false;

    QPageSize pageSize() const
    {
        if (paper == QPageSize::Custom && paperWidthMm > 0 && paperHeightMm > 0)
            return QPageSize(QSizeF(paperWidthMm, paperHeightMm), QPageSize::Millimeter);
        return QPageSize(QPageSize::PageSizeId(paper));
    }
    bool operator==(const TPageSetup&) const = default;
};
