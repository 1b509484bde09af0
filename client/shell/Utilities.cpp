/*
 * Shared helpers for keys, number checks, counting queries, organization lookups, file deletion
 * and converting between byte arrays and streams.
 */
#include "client/shell/Utilities.h"

#include "common/database/SqlExec.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QRegularExpression>
#include <QSqlRecord>
#include <QUuid>

QString NewGuidText() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

bool IsNumber(const QString& text)
{
    // "+1.5e3", ".5" and "5." match; "e5", "1e" and a lone "." do not.
    static const QRegularExpression pattern(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    return pattern.match(text).hasMatch();
}

QString FormatDateAs(const QString& pattern, const QDate& date) { return date.toString(pattern); }

qint64 QueryCount(const QSqlDatabase& db, const QString& sql, const QVariantList& binds)
{
    QSqlQuery q = ExecSql(db, sql, binds);
    if (!q.next())
        return 0;
    const QSqlRecord rec = q.record();
    // A column named COUNT in any case wins, so "SELECT name, count(*)" reads the count and not
    // the name; otherwise the first column is read.
    for (int i = 0; i < rec.count(); ++i) {
        if (rec.fieldName(i).compare(QLatin1String("COUNT"), Qt::CaseInsensitive) == 0)
            return q.value(i).toLongLong();
    }
    return q.value(0).toLongLong();
}

bool HasChildOrgs(const QString& orgCode, const QSqlDatabase& db)
{
    // The stored code is trimmed, so padded codes match; orgCode itself is compared as given.
    return QueryHasRows(db, QStringLiteral("SELECT 1 FROM D01 WHERE Trim(D0127) = ? LIMIT 1"), {orgCode});
}

bool HasMembers(const QString& orgCode, const QSqlDatabase& db)
{
    return QueryHasRows(db, QStringLiteral("SELECT 1 FROM A01 WHERE trim(A0160) = ? LIMIT 1"), {orgCode});
}

int DeleteFilesByMask(const QString& pathWithMask)
{
    const QFileInfo info(pathWithMask);
    QDir dir = info.dir();
    int count = 0;
    // Hidden and system files matching the mask are deleted too; a file that cannot be removed is
    // not counted.
    for (const QString& name : dir.entryList({info.fileName()}, QDir::Files | QDir::Hidden | QDir::System)) {
        if (dir.remove(name))
            ++count;
    }
    return count;
}

bool DeleteFileBeside(const QString& path, const QString& fileName)
{
    // Rejecting "/", ".." and the empty name keeps the deletion inside the folder of path.
    if (fileName.contains(QLatin1Char('/')) || fileName == QLatin1String("..") || fileName.isEmpty())
        return false;
    return QFileInfo(path).dir().remove(fileName);
}

QByteArray StreamToBytes(QIODevice& device)
{
    // A sequential device cannot rewind, so it is read from where it stands.
    if (!device.isSequential())
        device.seek(0);
    return device.readAll();
}

std::unique_ptr<QBuffer> BytesToStream(const QVariant& value)
{
    if (value.typeId() != QMetaType::QByteArray)
        return nullptr;
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(value.toByteArray());
    buffer->open(QIODevice::ReadWrite);
    // Opened for reading and writing and placed at the end so that writes append; a reader must
    // seek(0) first.
    buffer->seek(buffer->size());
    return buffer;
}
