#pragma once
// The workbook file (".cll" files and the CONTENT columns of the report
// tables): a magic, a version, then compressed CBOR. docs/workbook-format.md
// describes the layout. Writing what was read gives the same bytes.

#include <QByteArray>

class TWorkbook;

inline constexpr char WorkbookMagic[] = "VARNELWB"; // 8 bytes, no terminator in the file
inline constexpr int WorkbookFormatVersion = 1;

QByteArray WriteWorkbook(const TWorkbook& book);
// Raises EConvertError with a clear message for a foreign, damaged, truncated
// or newer file; never returns a half-read workbook.
TWorkbook ReadWorkbook(const QByteArray& bytes);
