#pragma once
// Checks of the codes a user types for new sets, items and code tables,
// made before a code reaches a CREATE or ALTER statement. Each returns the
// code upper-cased or throws EConvertError with a message for the user.

#include <QString>

// ^[A-Z][A-Z0-9_]{0,29}$ after upper-casing, and not an SQL reserved word.
QString CheckedSetCode(const QString& code);
QString CheckedCodeTableCode(const QString& code);
// As a set code, and beginning with the set's code; never the hidden row
// identity ROW_ID.
QString CheckedItemCode(const QString& setCode, const QString& itemCode);
bool IsSqlReservedWord(const QString& word);
