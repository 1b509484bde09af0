/*
 * Helpers around the rowset types: a case-insensitive column lookup, the mapping between
 * TRowsetType and the type names, and whole-file writing and reading. Writing hands the column
 * list and every row to TRowsetWriter. Reading collects the columns and all rows from
 * TRowsetReader into one TRowset in memory.
 */
#include "common/package/Rowset.h"

#include "common/package/PackageError.h"
#include "common/package/RowsetReader.h"
#include "common/package/RowsetWriter.h"
#include "common/system/FileReplacement.h"

#include <QFile>
#include <QSaveFile>

int TRowset::columnIndex(const QString& name) const
{
    // The first match wins, so of two names that differ only in case, the earlier column is
    // returned.
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString RowsetTypeName(TRowsetType type)
{
    switch (type) {
    case TRowsetType::String: return QStringLiteral("string");
    case TRowsetType::Int16: return QStringLiteral("i2");
    case TRowsetType::Int32: return QStringLiteral("int");
    case TRowsetType::Int64: return QStringLiteral("i8");
    case TRowsetType::Number: return QStringLiteral("number");
    case TRowsetType::Float: return QStringLiteral("float");
    case TRowsetType::Boolean: return QStringLiteral("boolean");
    case TRowsetType::DateTime: return QStringLiteral("dateTime");
    case TRowsetType::Binary: return QStringLiteral("bin.hex");
    }
    // Reached only for a value outside the enum, which falls back to the string name.
    return QStringLiteral("string");
}

bool RowsetTypeFromName(const QString& name, TRowsetType* type)
{
    // Several names fold into one type, so reading a name and writing it back with RowsetTypeName
    // does not always round-trip. For example, "r4" is read as Float and written as "float".
    // Unsigned types take the next wider kind: "ui2" becomes Int32 and "ui4" becomes Int64.
    static const QHash<QString, TRowsetType> names = {
        {QStringLiteral("string"), TRowsetType::String},
        {QStringLiteral("char"), TRowsetType::String},
        {QStringLiteral("uuid"), TRowsetType::String},
        {QStringLiteral("i1"), TRowsetType::Int16},
        {QStringLiteral("ui1"), TRowsetType::Int16},
        {QStringLiteral("i2"), TRowsetType::Int16},
        {QStringLiteral("ui2"), TRowsetType::Int32},
        {QStringLiteral("int"), TRowsetType::Int32},
        {QStringLiteral("i4"), TRowsetType::Int32},
        {QStringLiteral("ui4"), TRowsetType::Int64},
        {QStringLiteral("i8"), TRowsetType::Int64},
        {QStringLiteral("ui8"), TRowsetType::Int64},
        {QStringLiteral("number"), TRowsetType::Number},
        {QStringLiteral("fixed.14.4"), TRowsetType::Number},
        {QStringLiteral("float"), TRowsetType::Float},
        {QStringLiteral("r8"), TRowsetType::Float},
        {QStringLiteral("r4"), TRowsetType::Float},
        {QStringLiteral("boolean"), TRowsetType::Boolean},
        {QStringLiteral("datetime"), TRowsetType::DateTime},
        {QStringLiteral("date"), TRowsetType::DateTime},
        {QStringLiteral("datetime.tz"), TRowsetType::DateTime},
        {QStringLiteral("time"), TRowsetType::DateTime},
        {QStringLiteral("bin.hex"), TRowsetType::Binary},
        {QStringLiteral("bin.base64"), TRowsetType::Binary},
    };
    // The lookup uses the lowered name and all keys are lower-case, so "dateTime" and "DATETIME"
    // both find the "datetime" entry.
    const auto it = names.constFind(name.toLower());
    // For an unknown name, *type is left unchanged.
    if (it == names.constEnd())
        return false;
    *type = *it;
    return true;
}

void WriteRowsetFile(const QString& path, const TRowset& rowset)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw EFOpenError(QStringLiteral("无法创建数据文件 %1（%2）。").arg(path, file.errorString()));
    // The writer receives the column list up front. Every row is written before finish, and finish
    // runs before the commit.
    TRowsetWriter writer(&file, rowset.columns);
    for (const auto& row : rowset.rows)
        writer.writeRow(row);
    writer.finish();
    // An exception thrown by the writer skips this commit as well, so the temporary file is
    // discarded and the old file stays.
    if (!CommitSaveFile(file))
        throw EFOpenError(QStringLiteral("写入数据文件 %1 失败（%2）。").arg(path, file.errorString()));
}

TRowset ReadRowsetFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("无法打开数据文件 %1（%2）。").arg(path, file.errorString()));
    // The reader's constructor parses the schema, so a malformed header throws here, before any
    // row is read.
    TRowsetReader reader(&file);
    TRowset rowset;
    rowset.columns = reader.columns();
    QVector<QVariant> row;
    // The row vector is reused between calls. readRow resizes or refills it for every row, so each
    // appended copy holds only that row's values.
    while (reader.readRow(row))
        rowset.rows << row;
    return rowset;
}
