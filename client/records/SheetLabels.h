#pragma once
// The labels of the information sheet: short captions spread to the width of
// four characters, long ones broken onto two lines, and the relation unit of
// a person named for the business.

#include <QString>

QString FormatSheetLabel(const QString& item, const QString& caption, const QString& businessName);
