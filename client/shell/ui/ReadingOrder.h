#pragma once

class QWidget;

// Sets the Tab order of a window's controls to reading order: row by row
// from the top, left to right within a row, each page of a tabbed or stacked
// area on its own. Call it once the window's layout has its real geometry
// (when it is first shown).
void SetReadingTabOrder(QWidget* window);
