#pragma once
// Small routines that many windows share.

#include <QByteArray>
#include <QDate>
#include <QSqlDatabase>
#include <QString>

class QIODevice;
class QBuffer;

#include <memory>

// A new globally unique key: 36 characters, five groups of 8-4-4-4-12
// upper-case hexadecimal digits joined by "-", no braces.
QString NewGuidText();

// True when the whole text reads as a number: optional sign, digits, optional
// decimal point and exponent, nothing else. The empty text is not a number.
bool IsNumber(const QString& text);

// The date in the given pattern ("yyyyMMdd", ...).
QString FormatDateAs(const QString& pattern, const QDate& date);

// The column COUNT of the first row of the statement (0 without rows).
qint64 QueryCount(const QSqlDatabase& db, const QString& sql, const QVariantList& binds = {});

// Whether an organization has child organizations / persons attached.
bool HasChildOrgs(const QString& orgCode, const QSqlDatabase& db);
bool HasMembers(const QString& orgCode, const QSqlDatabase& db);

// Deletes the files of a folder that match the mask of the path's file part
// ("/tmp/x/*.xml"), not in sub-folders. Returns how many were deleted.
int DeleteFilesByMask(const QString& pathWithMask);
// Deletes fileName in the folder of path.
bool DeleteFileBeside(const QString& path, const QString& fileName);

// The whole device from its start, for storing binary templates.
QByteArray StreamToBytes(QIODevice& device);
// A new in-memory stream holding the bytes, positioned at its end; null when
// the value holds no bytes.
std::unique_ptr<QBuffer> BytesToStream(const QVariant& value);
