#pragma once
// The enumerations of the information structure and their stored names.
// The metadata tables hold the enumerator names ("otHQB", "dbftString"); a
// name that matches none reads as the "unknown" value 255.

#include <QString>

#include <cstdint>

// Who defined a set or item: the central department, this installation, or
// its superior installation.
enum TOwnerType : std::uint8_t { otHQB = 0, otSelf = 1, otSuper = 2, otUnknown = 255 };

// Value type of an item. Dates and flags are stored as texts.
enum TDBFieldType : std::uint8_t {
    dbftString = 0,
    dbftInt = 1,
    dbftDate = 2,
    dbftBool = 3,
    dbftDouble = 4,
    dbftUnknown = 255
};

QString OwnerTypeName(TOwnerType type);
TOwnerType OwnerTypeFromName(const QString& name);
QString FieldTypeName(TDBFieldType type);
TDBFieldType FieldTypeFromName(const QString& name);

// The column type an item of this type and size gets in its set's table.
QString ColumnTypeFor(TDBFieldType type, int fieldSize);
