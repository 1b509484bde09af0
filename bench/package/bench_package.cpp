// bench_package [megabytes=100]
// Generates person-like rows into data files of about the given total size,
// then times: writing the rowset files, packing them into a composite
// package (encrypted ZIP), unpacking the package, reading the files back;
// and, on the same files, plain libarchive packing and unpacking.

#include "bench/support/PlainArchive.h"
#include "common/package/PackageHelper.h"
#include "common/package/PackageSettings.h"
#include "common/package/Rowset.h"
#include "common/package/RowsetReader.h"
#include "common/package/RowsetWriter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <archive.h>
#include <archive_entry.h>
#include <cstdio>

namespace {

// The number of data files. Each file is filled to an eighth of the target size.
constexpr int kTables = 8;

// The ten columns shared by every data file, in the same order as the values that personRow
// returns.
QVector<TRowsetColumn> personColumns()
{
    return {
        {QStringLiteral("A0000"), TRowsetType::String, 36, false, 0, 0},
        {QStringLiteral("A0101"), TRowsetType::String, 50, true, 0, 0},
        {QStringLiteral("A0104"), TRowsetType::String, 10, true, 0, 0},
        {QStringLiteral("A0107"), TRowsetType::String, 8, true, 0, 0},
        {QStringLiteral("A0114"), TRowsetType::String, 200, true, 0, 0},
        {QStringLiteral("A0159"), TRowsetType::String, 1, true, 0, 0},
        {QStringLiteral("A0160"), TRowsetType::String, 100, true, 0, 0},
        {QStringLiteral("ORDERNUM"), TRowsetType::Int32, 0, true, 0, 0},
        {QStringLiteral("SALARY"), TRowsetType::Number, 0, true, 12, 2},
        {QStringLiteral("UPDATED"), TRowsetType::DateTime, 0, true, 0, 0},
    };
}

// Every value except the random key is derived from i. Every seventh row leaves A0159 null. For
// example, i = 45 gives A0160 "001.045.011" (45 % 300 and 45 % 17) and a SALARY of "3045.45".
QVector<QVariant> personRow(int i)
{
    static const QStringList names = {QStringLiteral("张伟"), QStringLiteral("王芳"), QStringLiteral("李娜"),
                                      QStringLiteral("刘洋"), QStringLiteral("陈静")};
    return {QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
            names[i % names.size()] + QString::number(i),
            QStringLiteral("1"),
            QStringLiteral("19%1%2").arg(60 + i % 40).arg(QStringLiteral("0101")),
            QStringLiteral("某省某市某县某乡镇某村委会第%1村民小组").arg(i % 97),
            i % 7 == 0 ? QVariant() : QVariant(QStringLiteral("5")),
            QStringLiteral("001.%1.%2").arg(i % 300, 3, 10, QLatin1Char('0')).arg(i % 17, 3, 10, QLatin1Char('0')),
            qlonglong(i),
            QStringLiteral("%1.%2").arg(3000 + i % 5000).arg(i % 100, 2, 10, QLatin1Char('0')),
            QDateTime(QDate(2024, 1 + i % 12, 1 + i % 28), QTime(i % 24, i % 60, 0))};
}

double mb(qint64 bytes) { return double(bytes) / (1024.0 * 1024.0); }

// The rate is megabytes times 1000 over milliseconds. It prints 0 when the step took under a
// millisecond, which avoids dividing by zero.
void print(const char* what, qint64 bytes, qint64 ms)
{
    std::printf("%-44s %8.1f MB %8lld ms %8.1f MB/s\n", what, mb(bytes), static_cast<long long>(ms),
                ms > 0 ? mb(bytes) * 1000.0 / double(ms) : 0.0);
}

// Sums the sizes of files directly inside the folder; subfolders are not counted.
qint64 folderBytes(const QString& folder)
{
    qint64 total = 0;
    for (const QFileInfo& fi : QDir(folder).entryInfoList(QDir::Files))
        total += fi.size();
    return total;
}

// Extracts every entry of a password-protected ZIP into dest, each under its own path name. It
// returns the number of uncompressed bytes written, which becomes the size shown for the plain
// unpack.
qint64 plainUnpack(const QString& archivePath, const QString& dest, const QByteArray& password)
{
    archive* a = archive_read_new();
    archive_read_support_format_zip(a);
    archive_read_add_passphrase(a, password.constData());
    archive_read_open_filename(a, QFile::encodeName(archivePath).constData(), 64 * 1024);
    archive_entry* e;
    qint64 total = 0;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
        QFile out(QDir(dest).filePath(QString::fromLocal8Bit(archive_entry_pathname(e))));
        out.open(QIODevice::WriteOnly);
        la_ssize_t got;
        while ((got = archive_read_data(a, buffer.data(), size_t(buffer.size()))) > 0) {
            out.write(buffer.constData(), got);
            total += got;
        }
    }
    archive_read_free(a);
    return total;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // The first argument is the target in megabytes: "100" gives 104,857,600 bytes. Non-numeric
    // text gives 0, and then no rows are written.
    const qint64 target = qint64(argc > 1 ? QByteArray(argv[1]).toInt() : 100) * 1024 * 1024;
    QTemporaryDir work;
    const QString files = work.filePath(QStringLiteral("files"));
    QDir().mkpath(files);
    const QString password = DefaultArchivePassword();

    // Rows are made before timing so that only the writer is measured.
    const int sampleRows = 2000;
    // The 2000 sample rows are reused in a cycle: row n writes sample[n % 2000], so keys repeat
    // every 2000 rows.
    QVector<QVector<QVariant>> sample;
    for (int i = 0; i < sampleRows; ++i)
        sample << personRow(i);

    QElapsedTimer t;
    t.start();
    qint64 rows = 0;
    QStringList dataFiles;
    for (int table = 0; table < kTables; ++table) {
        const QString path = QDir(files).filePath(QStringLiteral("A%1.xml").arg(table + 1, 2, 10, QLatin1Char('0')));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        TRowsetWriter writer(&f, personColumns());
        // Each file grows one row at a time until its size reaches target / kTables bytes.
        while (f.size() < target / kTables) {
            writer.writeRow(sample[int(rows % sampleRows)]);
            ++rows;
        }
        writer.finish();
        dataFiles << path;
    }
    // The on-disk size of the rowset files is used as the size for the pack, unpack and read
    // steps. That keeps their rates comparable on the same input.
    const qint64 bytes = folderBytes(files);
    print("write rowset data files", bytes, t.elapsed());
    std::printf("  (%lld rows in %d files)\n", static_cast<long long>(rows), kTables);

    TPackageInfo info;
    info.OrgName = QStringLiteral("测试组织");
    info.DataType = QStringLiteral("信息上报");
    // Table names are the file base names, A01 to A08.
    for (const QString& f : dataFiles)
        info.TableList << QFileInfo(f).completeBaseName();
    const QString package = work.filePath(QStringLiteral("pkg.rar"));
    t.restart();
    TPackageHelper::MakePackage(package, info, dataFiles, password);
    print("pack into composite package (AES-256)", bytes, t.elapsed());
    std::printf("  (package %.1f MB)\n", mb(QFileInfo(package).size()));

    const QString unpacked = work.filePath(QStringLiteral("unpacked"));
    t.restart();
    TPackageHelper::UnpackPackage(package, unpacked, password);
    print("unpack composite package", bytes, t.elapsed());

    t.restart();
    qint64 readRows = 0;
    for (const QString& f : dataFiles) {
        // Reads each file back from the unpacked folder by its original file name. The total
        // should match the rows written above.
        QFile in(QDir(unpacked).filePath(QFileInfo(f).fileName()));
        in.open(QIODevice::ReadOnly);
        TRowsetReader reader(&in);
        QVector<QVariant> row;
        while (reader.readRow(row))
            ++readRows;
    }
    print("read rowset data files", bytes, t.elapsed());
    std::printf("  (%lld rows read)\n", static_cast<long long>(readRows));

    const QString plain = work.filePath(QStringLiteral("plain.zip"));
    t.restart();
    // Packs the same files with the same password through PlainPack, as a plain libarchive
    // baseline.
    PlainPack(plain, dataFiles, password.toUtf8());
    print("plain libarchive pack (AES-256)", bytes, t.elapsed());
    const QString plainOut = work.filePath(QStringLiteral("plain-out"));
    // The folder is created beforehand because plainUnpack opens its output files there without
    // creating folders.
    QDir().mkpath(plainOut);
    t.restart();
    const qint64 plainBytes = plainUnpack(plain, plainOut, password.toUtf8());
    print("plain libarchive unpack", plainBytes, t.elapsed());
    return 0;
}
