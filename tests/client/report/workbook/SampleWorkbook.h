/*
 * Builds a fixed two-sheet TWorkbook that the export and format tests share. The first sheet has a
 * merged bold title, header and data rows with text, numbers and tags, colours, a named font, thin
 * and thick borders, a merged area holding a picture, and a landscape page setup. The second sheet
 * holds one explanatory line. SamplePicture encodes the picture as PNG bytes in memory. Cells are
 * addressed as column, row, sheet, as the export tests show: SetCellText(2, 2, 0, …) is read back
 * from B2.
 */
#pragma once
// A small workbook with something of every kind: two sheets, merges,
// borders, fonts, colours, numbers, tags, CJK text and a picture.

#include "client/report/workbook/Workbook.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

inline QByteArray SamplePicture()
{
    // A solid 40×30 image without alpha, so the bytes found in the package or in the HTML come
    // from this picture alone.
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(QColor(0, 160, 0)); // solid green: easy to find on a page
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return png;
}

inline TWorkbook SampleWorkbook()
{
    TWorkbook b;
    b.SetSheetLabel(0, QStringLiteral("党员统计表"));
    b.SetColumnCount(0, 6);
    b.SetRowCount(0, 8);
    for (int c = 1; c <= 5; ++c)
        b.SetColumnWidth(c, 0, 100);
    b.SetRowHeight(1, 0, 40);
    b.SetCellText(1, 1, 0, QStringLiteral("组织统计表"));
    // The range {1, 1, 5, 1} spans columns A to E of row 1 and is exported as A1:E1, or as colspan
    // 5 in HTML.
    b.MergeCells({1, 1, 5, 1}, 0);
    b.SetCellAlign(1, 1, 0, CellAlign::Center | CellAlign::Middle);
    b.SetCellFontSize(1, 1, 0, 16);
    b.SetCellFontStyle(1, 1, 0, CellStyle::Bold);
    b.SetCellText(1, 2, 0, QStringLiteral("项目"));
    b.SetCellText(2, 2, 0, QStringLiteral("党员人数"));
    // Tags are stored with the workbook but never exported; the export tests check that "@1.1"
    // does not appear.
    b.SetCellTag(2, 2, 0, QStringLiteral("{3F2504E0-4F89-11D3-9A0C-0305E82C3301}"));
    b.SetCellText(1, 3, 0, QStringLiteral("甲"));
    b.SetCellNumber(2, 3, 0, 1234);
    b.SetCellTag(2, 3, 0, QStringLiteral("@1.1"));
    b.SetCellNumber(3, 3, 0, 0.5);
    // In ARGB hex this colour is FFFFC8C8 (255 = FF, 200 = C8), the string the styles checks look
    // for.
    b.SetCellBackColor(2, 3, 0, QColor(255, 200, 200));
    b.SetCellTextColor(3, 3, 0, QColor(0, 0, 255));
    // FontIndex turns the font name into the index that SetCellFont stores; the format test reads
    // the name back through FontName.
    b.SetCellFont(1, 3, 0, b.FontIndex(QStringLiteral("Noto Serif CJK SC")));
    b.DrawRangeBorders({1, 2, 5, 5}, 0, BorderThin);
    // Set after the thin range borders, so A2's top edge is thick.
    b.SetCellBorder(1, 2, 0, SideTop, BorderThick);
    // {3, 4, 5, 5} covers C4:E5. The picture goes into its top-left cell, so rows 4 and 5 each
    // keep only the two cells to its left outside the merge.
    b.MergeCells({3, 4, 5, 5}, 0);
    b.SetCellImage(3, 4, 0, SamplePicture());
    b.Sheet(0).page.orientation = TPageSetup::Landscape;
    b.Sheet(0).page.marginLeftMm = 12.5;
    b.InsertSheet(1, 1);
    b.SetSheetLabel(1, QStringLiteral("指标解释"));
    b.SetColumnCount(1, 9);
    b.SetRowCount(1, 20);
    b.SetCellText(1, 1, 1, QStringLiteral("说明：本表由组织部门填报。"));
    return b;
}
