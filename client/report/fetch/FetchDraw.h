#pragma once
// The drawn analysis table: the template's item tree laid out as column
// headers over one left column of units, on sheet 0 of the template's
// workbook.
//
// Row 1 holds the template name over the whole table; the headers take one
// row per level of the tree (an item shown as spanning its children puts its
// caption over its visible descendants, every other item takes a column and
// its caption reaches down to the last header row); the code row under them
// gives each item column a letter; the first body row shows a sample unit.
// Header cells are tagged with their item's CONID.

#include "client/report/fetch/FetchStore.h"
#include "client/report/workbook/Sheet.h"

#include <QList>
#include <QString>

namespace FetchDraw {
constexpr int ResetColumns = 251;
constexpr int ResetRows = 2001;
constexpr int UnitColumn = 1; // "项目" / "单位名称" / the units
constexpr int SequenceColumn = 2; // the units' numbers
constexpr int UnitWidth = 250;
constexpr int SequenceWidth = 80;
constexpr int ItemWidth = 250;

struct TResult {
    int headerRows = 0; // title, item headers and code row
    int lastColumn = 0;
    int codeRow = 0;
};

// Replaces the sheet's content (it keeps its label and paper) with the table
// of the items, given flat with their parents in SORTID order; items whose
// parent is not among them are left out.
TResult Draw(TSheet& sheet, const QString& templateName, const QList<TFetchItem>& items);
} // namespace FetchDraw
