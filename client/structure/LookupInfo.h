#pragma once
// The code table an item takes its values from (one row of OS_LOOKUP).

#include <QString>

struct TLookupInfo {
    QString DisplayField; // column holding the text to show
    QString FromField; // column holding the code stored in the item
    QString FromTable; // the code table
    QString ParentFieldName = QStringLiteral("SUP_CODE"); // parent-code column of hierarchical tables
    QString OrderField = QStringLiteral(" CODE "); // ordering text when shown as a tree
};
