#pragma once
// What template packages share: rowset files named after their tables
// ("RPTTEMPLATE.XML") and workbook files named after a row's key
// ("31000100.cll"), all at the top of an encrypted archive.
//
// Reading goes through the package module's unpacking (plain names only,
// regular files only, caps on count and size) into a private temporary
// folder that is gone when reading ends; then every table file ("*.XML") must
// be one of the expected tables and a well-formed rowset, every workbook file
// ("*.cll") named after a key. Entries of neither form (a newer writer's
// own, such as its signature) are passed over unread.

#include "common/package/PackageArchive.h"
#include "common/package/PackageHelper.h"
#include "common/package/Rowset.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <map>
#include <utility>
#include <vector>

inline const QString kRptContentExtension = QStringLiteral(".cll");

struct TRptPackageContents {
    // Upper-case table name -> its rows; only the tables the package holds.
    std::map<QString, TRowset> tables;
    // Key (the file name before ".cll") -> workbook bytes.
    std::map<QString, QByteArray> contents;
    // What the archive's signature is checked against.
    TPackageHelper::TSignedParts signedParts;

    bool hasTable(const QString& table) const { return tables.count(table) > 0; }
    // The rows of a table; an empty rowset when the package does not hold it.
    const TRowset& table(const QString& table) const;
};

// The caps of a template package: a few hundred files, each far below the
// caps of data packages, since every file is read into memory.
TUnpackLimits RptPackageLimits();

// Reads the archive of the kind (BareArchiveKind). allowedTables are the
// upper-case names of the tables the package may hold. Throws EPackageError
// naming the first refused file or the reason.
TRptPackageContents ReadRptPackage(const QString& archivePath, const QString& password,
                                   const QStringList& allowedTables, const QByteArray& kind,
                                   const TUnpackLimits& limits = RptPackageLimits());

// Writes the tables and contents into a private temporary folder and packs
// them into archivePath (replaced only when complete), signed as an archive
// of the kind (BareArchiveKind) with the installation's key. Content keys
// must be plain file names.
void WriteRptPackage(const QString& archivePath, const QString& password, const QByteArray& kind,
                     const std::vector<std::pair<QString, TRowset>>& tables,
                     const std::map<QString, QByteArray>& contents);

// The values of one column of a rowset as texts (NULL as a null QString);
// throws EPackageError when the rowset lacks the column.
QStringList RowsetColumnTexts(const TRowset& rowset, const QString& column, const QString& fileName);

// The rows with CONTENT (added when missing) taken from contents for every
// row whose key column names one; other rows keep theirs.
TRowset WithContents(const TRowset& rowset, const QString& keyColumn, const std::map<QString, QByteArray>& contents);

// The texts as bound values.
QVariantList TextBinds(const QStringList& values);
// The non-empty content of every row (CONTENT column) by its key column.
std::map<QString, QByteArray> RowContents(const TRowset& rowset, const QString& keyColumn);
// The key column's values, refused (EPackageError) when one is empty or
// repeated; what names the keys in the message.
QStringList UniqueKeys(const TRowset& rowset, const QString& column, const QString& fileName, const QString& what);
// Refuses (EPackageError) a row of the table whose column holds a value
// outside allowed; what names the allowed kind. A table the package does not
// hold has no rows to refuse.
void CheckRowsBelong(const TRptPackageContents& contents, const QString& table, const QString& column,
                     const QStringList& allowed, const QString& what);

// "?,?,?" for n values (n >= 1).
QString SqlPlaceholders(qsizetype n);
