#pragma once
#include <QString>
#include <QVariant>
#include <QVector>

// A data file of a package holds the rows of one query in the rowset XML
// shape that installations have always exchanged: a schema of typed columns,
// then one row element per row whose attributes hold the values. A missing
// attribute is NULL; an empty one is an empty text.
//
// Values in memory: NULL is an invalid QVariant. String -> QString,
// integers -> qlonglong, Number -> QString (the exact decimal text), Float ->
// double, Boolean -> bool, DateTime -> QDateTime, Binary -> QByteArray.
enum class TRowsetType { String, Int16, Int32, Int64, Number, Float, Boolean, DateTime, Binary };

struct TRowsetColumn {
    QString name;
    TRowsetType type = TRowsetType::String;
    int maxLength = 0; // texts and binary; 0: not given
    bool nullable = true;
    int precision = 0; // Number
    int scale = 0; // Number

    bool operator==(const TRowsetColumn&) const = default;
};

struct TRowset {
    QVector<TRowsetColumn> columns;
    QVector<QVector<QVariant>> rows;

    int columnIndex(const QString& name) const; // -1 when absent; ignores case
};

// The rowset names of the types ("string", "int", "i8", ...).
QString RowsetTypeName(TRowsetType type);
// Reads a type name, including the other names rowset files use ("i4",
// "r8", "ui1", "date", ...). False when unknown.
bool RowsetTypeFromName(const QString& name, TRowsetType* type);

// The namespaces of the shape; readers match these, never the prefixes.
inline constexpr const char* kRowsetNsSchema = "uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882";
inline constexpr const char* kRowsetNsDataType = "uuid:C2F41010-65B3-11d1-A29F-00AA00C14882";
inline constexpr const char* kRowsetNsRowset = "urn:schemas-microsoft-com:rowset";
inline constexpr const char* kRowsetNsRow = "#RowsetSchema";

// Whole-file helpers over TRowsetWriter / TRowsetReader.
void WriteRowsetFile(const QString& path, const TRowset& rowset);
TRowset ReadRowsetFile(const QString& path);
