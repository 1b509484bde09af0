/*
 * Reads and writes the archive layout that template packages share, and gives the checks run on
 * what was read. ReadRptPackage unpacks a signed archive into a private temporary folder, then
 * loads each table file whose upper-cased base name is an allowed table and each workbook file
 * whose key passes the key pattern into TRptPackageContents, refusing anything else that reaches
 * it. WriteRptPackage does the reverse before packing. The remaining helpers work on loaded
 * rowsets: a column as texts, unique or belonging keys, moving workbook bytes between a CONTENT
 * column and a key map, and bind lists with placeholders for IN clauses.
 */
#include "client/report/packages/RptPackageFiles.h"

#include "common/package/FileNames.h"
#include "common/package/PackageError.h"
#include "common/package/SignedArchive.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

namespace {

// Matched case-insensitively when reading, but written after an upper-cased table name.
const QString kTableExtension = QStringLiteral(".XML");

// A workbook file's key: a report number or an analysis template's GUID.
bool isContentKey(const QString& key)
{
    // One to 50 letters, digits, underscores, braces or hyphens, so no dot, slash or space:
    // "31000100" passes, "../x" and "a b" fail.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_{}-]{1,50}$"));
    return pattern.match(key).hasMatch();
}

QTemporaryDir privateScratch()
{
    // QTemporaryDir replaces the XXXXXX with random characters and removes the folder with its
    // files when the returned object is destroyed.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/varnel-templates-XXXXXX"));
    if (!dir.isValid())
        throw EPackageError(QStringLiteral("无法建立临时文件夹：%1").arg(dir.errorString()));
    return dir;
}

QByteArray readWhole(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EPackageError(QStringLiteral("无法读取文件“%1”：%2").arg(QFileInfo(path).fileName(), f.errorString()));
    return f.readAll();
}

} // namespace

const TRowset& TRptPackageContents::table(const QString& name) const
{
    // Static, so the returned reference stays valid; a missing table reads as zero rows.
    static const TRowset empty;
    const auto it = tables.find(name);
    return it == tables.end() ? empty : it->second;
}

TUnpackLimits RptPackageLimits()
{
    TUnpackLimits limits;
    limits.maxEntries = 2000;
    // 64 << 20 is 67,108,864 bytes (64 MiB) per entry; the total below is 512 MiB.
    limits.maxEntrySize = qint64(64) << 20;
    limits.maxTotalSize = qint64(512) << 20;
    return limits;
}

TRptPackageContents ReadRptPackage(const QString& archivePath, const QString& password,
                                   const QStringList& allowedTables, const QByteArray& kind,
                                   const TUnpackLimits& limits)
{
    QTemporaryDir scratch = privateScratch();
    // Entries of neither form (a newer writer's own, such as its signature)
    // are passed over unread; a table or workbook file that does not belong
    // is still refused below.
    TUnpackLimits withForms = limits;
    // Only when the caller gave no filter of its own; with one, other names can reach the loop and
    // are refused there.
    if (!withForms.wanted)
        withForms.wanted = [](const QString& name) {
            return name.endsWith(kTableExtension, Qt::CaseInsensitive)
                || name.endsWith(kRptContentExtension, Qt::CaseInsensitive);
        };
    TRptPackageContents result;
    // signedParts is filled here so the signature can be checked after reading.
    const QStringList names = UnpackSignedArchive(TArchiveSource{archivePath}, scratch.path(), password, withForms,
                                                  kind, &result.signedParts);
    for (const QString& name : names) {
        const QString path = scratch.filePath(name);
        if (name.endsWith(kTableExtension, Qt::CaseInsensitive)) {
            // "rpttemplate.xml" becomes "RPTTEMPLATE", the form allowedTables uses.
            const QString table = name.left(name.size() - kTableExtension.size()).toUpper();
            if (allowedTables.contains(table)) {
                // Two entries differing only in case map to the same table and are refused here.
                if (result.hasTable(table))
                    throw EPackageError(QStringLiteral("模板包中的文件“%1”出现了两次，已拒绝。").arg(name));
                try {
                    result.tables[table] = ReadRowsetFile(path);
                } catch (const EVarnelError& e) {
                    throw EPackageError(
                        QStringLiteral("模板包中的文件“%1”不是有效的数据文件，已拒绝：%2").arg(name, e.message()));
                }
                continue;
            }
        } else if (name.endsWith(kRptContentExtension, Qt::CaseInsensitive)) {
            // The key keeps its case, so "ab.cll" and "AB.cll" are distinct keys.
            const QString key = name.left(name.size() - kRptContentExtension.size());
            if (isContentKey(key)) {
                if (result.contents.count(key))
                    throw EPackageError(QStringLiteral("模板包中的文件“%1”出现了两次，已拒绝。").arg(name));
                result.contents[key] = readWhole(path);
                continue;
            }
        }
        // Reached by a table not in allowedTables, a key failing the pattern, or a name of neither
        // form that the caller's filter let through.
        throw EPackageError(QStringLiteral("模板包中有不属于模板表的文件“%1”，已拒绝。").arg(name));
    }
    return result;
}

void WriteRptPackage(const QString& archivePath, const QString& password, const QByteArray& kind,
                     const std::vector<std::pair<QString, TRowset>>& tables,
                     const std::map<QString, QByteArray>& contents)
{
    QTemporaryDir scratch = privateScratch();
    QStringList files;
    for (const auto& [table, rowset] : tables) {
        // Upper-cased so the reader's lookup finds it.
        const QString path = scratch.filePath(table.toUpper() + kTableExtension);
        WriteRowsetFile(path, rowset);
        files << path;
    }
    for (const auto& [key, bytes] : contents) {
        const QString name = key + kRptContentExtension;
        // Checked before the file is made, so a key the reader would refuse is never written.
        if (!isContentKey(key) || !IsPlainFileName(name))
            throw EPackageError(QStringLiteral("模板内容的文件名“%1”不能使用。").arg(name));
        const QString path = scratch.filePath(name);
        QFile f(path);
        // A short write counts as a failure, as does a failed open.
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            throw EPackageError(QStringLiteral("无法写入文件“%1”：%2").arg(name, f.errorString()));
        files << path;
    }
    // Files go in the order listed: tables in the given order, then contents in key order.
    PackSignedFiles(archivePath, files, password, kind);
}

QStringList RowsetColumnTexts(const TRowset& rowset, const QString& column, const QString& fileName)
{
    const int at = rowset.columnIndex(column);
    if (at < 0)
        throw EPackageError(QStringLiteral("模板包中的文件“%1”缺少列 %2，已拒绝。").arg(fileName, column));
    QStringList values;
    values.reserve(rowset.rows.size());
    for (const auto& row : rowset.rows) {
        // A row shorter than the columns gives a null text instead of reading past its end.
        const QVariant v = at < row.size() ? row[at] : QVariant();
        // NULL and invalid values become a null QString, which UniqueKeys and CheckRowsBelong
        // treat as empty.
        values << (v.isValid() && !v.isNull() ? v.toString() : QString());
    }
    return values;
}

TRowset WithContents(const TRowset& rowset, const QString& keyColumn, const std::map<QString, QByteArray>& contents)
{
    TRowset result = rowset;
    int contentAt = result.columnIndex(QStringLiteral("CONTENT"));
    if (contentAt < 0) {
        // Each row gets a null value too, keeping every row as wide as the columns.
        result.columns.push_back(TRowsetColumn{QStringLiteral("CONTENT"), TRowsetType::Binary});
        for (auto& row : result.rows)
            row.push_back(QVariant());
        contentAt = int(result.columns.size()) - 1;
    }
    const int keyAt = result.columnIndex(keyColumn);
    // Without the key column the rows keep whatever CONTENT they had.
    if (keyAt < 0)
        return result;
    for (auto& row : result.rows) {
        // With contents {"31000100": bytes}, only the row keyed "31000100" gets those bytes.
        const auto it = contents.find(row[keyAt].toString());
        if (it != contents.end())
            row[contentAt] = it->second;
    }
    return result;
}

QVariantList TextBinds(const QStringList& values)
{
    QVariantList binds;
    for (const QString& v : values)
        binds << v;
    return binds;
}

std::map<QString, QByteArray> RowContents(const TRowset& rowset, const QString& keyColumn)
{
    std::map<QString, QByteArray> contents;
    const int keyAt = rowset.columnIndex(keyColumn);
    const int contentAt = rowset.columnIndex(QStringLiteral("CONTENT"));
    if (keyAt < 0 || contentAt < 0)
        return contents;
    for (const auto& row : rowset.rows) {
        const QByteArray content = row[contentAt].toByteArray();
        // A null or empty CONTENT gives no entry, so the map's size counts only rows that carry a
        // workbook.
        if (!content.isEmpty())
            contents[row[keyAt].toString()] = content;
    }
    return contents;
}

QStringList UniqueKeys(const TRowset& rowset, const QString& column, const QString& fileName, const QString& what)
{
    const QStringList keys = RowsetColumnTexts(rowset, column, fileName);
    const QSet<QString> unique(keys.begin(), keys.end());
    // ["0101","0101"] gives a set of one against a list of two; a null key also refuses.
    if (unique.size() != keys.size() || unique.contains(QString()))
        throw EPackageError(QStringLiteral("模板包中的%1有空的或重复的，已拒绝。").arg(what));
    return keys;
}

void CheckRowsBelong(const TRptPackageContents& contents, const QString& table, const QString& column,
                     const QStringList& allowed, const QString& what)
{
    // A table the package lacks has no rows to refuse.
    if (!contents.hasTable(table))
        return;
    const QSet<QString> known(allowed.begin(), allowed.end());
    // The file name serves only the messages.
    const QString file = table + QStringLiteral(".XML");
    for (const QString& value : RowsetColumnTexts(contents.table(table), column, file))
        if (value.isEmpty() || !known.contains(value))
            throw EPackageError(QStringLiteral("模板包中的文件“%1”有一行的 %2 为“%3”，不是包中的%4，已拒绝。")
                                    .arg(file, column, value, what));
}

QString SqlPlaceholders(qsizetype n)
{
    QStringList marks;
    for (qsizetype i = 0; i < n; ++i)
        marks << QStringLiteral("?");
    // n = 3 gives "?,?,?"; n = 0 gives an empty string, which is why callers refuse an empty key
    // list first.
    return marks.join(QLatin1Char(','));
}
