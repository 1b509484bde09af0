// The built library loaded as an outside program loads it: by dlopen(), its
// exports found by name, its windows answered offscreen. A package the client
// makes from one database is received into another through the library; a
// crafted package is refused with a clear message, changes nothing and
// leaves no file behind.

#include "TemplateFixtures.h"
#include "client/report/packages/AnalysisPackage.h"
#include "client/report/packages/RptTemplatePackage.h"
#include "common/config/IniFile.h"
#include "common/config/Scrambler.h"
#include "common/package/PackageInfo.h"
#include "common/package/PackageSettings.h"
#include "common/package/RowsetWriter.h"

#include "tests/common/package/ArchiveFixtures.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <dlfcn.h>

namespace {

using TRun = void (*)();
using TCompose = int (*)(const char*);
using TDecompose = int (*)(const char*, char**);
using TExecute = int (*)(const char*);
using TFree = void (*)(char*);

// What the windows showed while an export ran.
struct TSeen {
    QStringList messages;
    QStringList listed; // the rows of the receive window's list
    int fileDialogs = 0;
};

// Answers every modal window the export opens: the file dialog with the
// package, the receive window with its OK button, a question with Yes, a
// message with OK. Actions are queued so the answering timer never nests.
class TModalAnswerer {
public:
    TModalAnswerer(QString package, TSeen* seen) : m_package(std::move(package)), m_seen(seen)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answer(); });
        m_timer.start(10);
    }

private:
    void answer()
    {
        ++m_tick;
        QWidget* w = QApplication::activeModalWidget();
        // A window still open long after it was answered is answered again.
        if (!w || (m_answered == w && m_tick - m_answeredAt < 50))
            return;
        m_answered = w;
        m_answeredAt = m_tick;
        if (auto* files = qobject_cast<QFileDialog*>(w)) {
            ++m_seen->fileDialogs;
            // The whole path typed as a person would: accepting then needs no
            // directory listing, which a loaded machine may not finish before
            // the dialog is answered again (setting the folder restarts it).
            if (auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(m_package);
            else
                files->selectFile(m_package);
            QMetaObject::invokeMethod(files, &QDialog::accept, Qt::QueuedConnection);
        } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
            m_seen->messages << box->text();
            QAbstractButton* yes = box->button(QMessageBox::Yes);
            QAbstractButton* button = yes ? yes : box->button(QMessageBox::Ok);
            QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
        } else if (auto* ok = w->findChild<QPushButton*>(QStringLiteral("btnOk"))) {
            if (auto* tree = w->findChild<QTreeWidget*>())
                for (int i = 0; i < tree->topLevelItemCount(); ++i)
                    m_seen->listed << tree->topLevelItem(i)->text(0);
            if (auto* list = w->findChild<QListWidget*>())
                for (int i = 0; i < list->count(); ++i)
                    m_seen->listed << list->item(i)->data(Qt::UserRole).toString();
            QMetaObject::invokeMethod(ok, &QAbstractButton::click, Qt::QueuedConnection);
        }
    }

    QString m_package;
    TSeen* m_seen;
    QTimer m_timer;
    QPointer<QWidget> m_answered;
    int m_tick = 0;
    int m_answeredAt = 0;
};

QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

} // namespace

class TestTallyportLibrary : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void receivesTemplatesMadeByTheClient();
    void receivesAnalysisTemplatesMadeByTheClient();
    void refusesCraftedPackages_data();
    void refusesCraftedPackages();
    void withoutDatabaseShowsNothing();
    void packageExportsTakeAndGiveHostTexts_data();
    void packageExportsTakeAndGiveHostTexts();

private:
    void pointAt(const TTestDatabase& db, const QString& encoding = {});
    TSeen run(TRun exportFunction, const QString& package);

    void* m_library = nullptr;
    TRun m_runTallyport = nullptr;
    TRun m_runFetch = nullptr;
    TCompose m_compose = nullptr;
    TDecompose m_decompose = nullptr;
    TExecute m_execute = nullptr;
    TFree m_free = nullptr;
    QTemporaryDir m_outside; // the test's own files
    QTemporaryDir m_scratch; // the process's temporary folder while testing
    QString m_home;
};

void TestTallyportLibrary::initTestCase()
{
    QVERIFY(m_scratch.isValid());
    // Whatever the library makes for a while goes below the temporary folder.
    qputenv("TMPDIR", m_scratch.path().toUtf8());
    m_home = qEnvironmentVariable("VARNEL_HOME");
    QVERIFY(!m_home.isEmpty());
    QDir(m_home).removeRecursively();
    QVERIFY(QDir().mkpath(m_home));
    m_library = dlopen(TALLYPORT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    QVERIFY2(m_library, dlerror());
    m_runTallyport = reinterpret_cast<TRun>(dlsym(m_library, "RunTallyport"));
    m_runFetch = reinterpret_cast<TRun>(dlsym(m_library, "RunPRptFetchAnalyze"));
    m_compose = reinterpret_cast<TCompose>(dlsym(m_library, "ComposeFile"));
    m_decompose = reinterpret_cast<TDecompose>(dlsym(m_library, "DecomposeDataFile"));
    m_execute = reinterpret_cast<TExecute>(dlsym(m_library, "MutexExcute"));
    m_free = reinterpret_cast<TFree>(dlsym(m_library, "TallyportFreeText"));
    QVERIFY(m_runTallyport && m_runFetch && m_compose && m_decompose && m_execute && m_free);
    // Nothing but the exports: the code inside stays inside.
    QVERIFY(!dlsym(m_library, "_Z11PackageKindv") && !dlsym(m_library, "_Z15ArchivePasswordv"));
}

void TestTallyportLibrary::cleanupTestCase()
{
    if (m_library)
        dlclose(m_library);
}

void TestTallyportLibrary::pointAt(const TTestDatabase& db, const QString& encoding)
{
    QFile::remove(QDir(m_home).filePath("statistics.ini"));
    TIniFile ini(QDir(m_home).filePath("statistics.ini"));
    const TPgParams& p = db.params();
    const QString section = QStringLiteral("ValidDataBase");
    ini.writeString(section, "ServerName", p.host);
    ini.writeString(section, "PORT", QString::number(p.port));
    ini.writeString(section, "Database", p.database);
    ini.writeString(section, "LogId", p.user);
    ini.writeString(section, "LogPassword", ScrambleText(p.password));
    if (!encoding.isEmpty())
        ini.writeString("Tallyport", "TextEncoding", encoding);
}

TSeen TestTallyportLibrary::run(TRun exportFunction, const QString& package)
{
    TSeen seen;
    TModalAnswerer answerer(package, &seen);
    exportFunction();
    return seen;
}

void TestTallyportLibrary::receivesTemplatesMadeByTheClient()
{
    TTestDatabase sender(QStringLiteral("sender"));
    TTestDatabase receiver(QStringLiteral("receiver"));
    SeedReport(sender.db(), "3100", "新");
    SeedReport(sender.db(), "3200", "新");
    SeedReport(receiver.db(), "3100", "旧");
    QTemporaryDir dir(m_outside.filePath("XXXXXX"));
    const QString package = dir.filePath(RptTemplatePackageName(QDate::currentDate()));
    WriteRptTemplatePackage(sender.db(), {"3100", "3200"}, package, ArchivePassword());
    pointAt(receiver);

    const TSeen seen = run(m_runTallyport, package);
    QCOMPARE(seen.fileDialogs, 1);
    QCOMPARE(seen.listed, (QStringList{"3100", "3200"}));
    QCOMPARE(seen.messages,
             (QStringList{QStringLiteral("数据库中已经存在相同的模板，是否覆盖接收？"),
                          QStringLiteral("报表模板接收成功!请退出软件重新登录！")}));
    QCOMPARE(ReportRows(receiver.db(), {"3100", "3200"}), ReportRows(sender.db(), {"3100", "3200"}));
    QCOMPARE(filesBelow(m_scratch.path()), QStringList());
}

void TestTallyportLibrary::receivesAnalysisTemplatesMadeByTheClient()
{
    TTestDatabase sender(QStringLiteral("sender"));
    TTestDatabase receiver(QStringLiteral("receiver"));
    SeedAnalysisTemplate(sender.db(), "G1", "新");
    SeedAnalysisTemplate(receiver.db(), "G1", "旧");
    QTemporaryDir dir(m_outside.filePath("XXXXXX"));
    const QString package = dir.filePath("analysis.rar");
    WriteAnalysisPackage(sender.db(), {"G1"}, package, ArchivePassword());
    pointAt(receiver);

    const TSeen seen = run(m_runFetch, package);
    QCOMPARE(seen.listed, QStringList{"G1"});
    QCOMPARE(seen.messages,
             (QStringList{QStringLiteral("数据库中已经存在相同的模板，是否覆盖接收？"),
                          QStringLiteral("分析表模板导入成功!")}));
    QCOMPARE(AnalysisRows(receiver.db(), {"G1"}), AnalysisRows(sender.db(), {"G1"}));
    QCOMPARE(filesBelow(m_scratch.path()), QStringList());
}

void TestTallyportLibrary::refusesCraftedPackages_data()
{
    QTest::addColumn<bool>("analysis");
    QTest::addColumn<QList<TFixtureEntry>>("entries");
    QTest::addColumn<QString>("expected");
    const QByteArray classes = [] {
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        TRowsetWriter writer(&b, {TRowsetColumn{"CLASSID"}, TRowsetColumn{"NAME"}});
        writer.writeRow({QVariant("3100"), QVariant("报表")});
        writer.finish();
        return b.data();
    }();
    const TFixtureEntry classFile{"RPTTEMPLATECLASS.XML", classes};
    using TEntries = QList<TFixtureEntry>;
    QTest::newRow("traversal name") << false << TEntries{classFile, {"../RPTBLOCK.XML", classes}}
                                    << QStringLiteral("不安全");
    QTest::newRow("absolute name") << true << TEntries{{"/tmp/RPTALLFETCH.XML", classes}} << QStringLiteral("不安全");
    QTest::newRow("link") << false << TEntries{classFile, {"RPTBLOCK.XML", {}, TFixtureEntry::Symlink, "/etc/passwd"}}
                          << QStringLiteral("不是普通文件");
    QTest::newRow("oversized entry") << false
                                     << TEntries{classFile, {"31000100.cll", "x", TFixtureEntry::File, {}, 65 << 20}}
                                     << QStringLiteral("过大");
    QTest::newRow("table outside the template tables")
        << false << TEntries{classFile, {"D01.XML", classes}} << QStringLiteral("“D01.XML”");
    QTest::newRow("analysis table in a template package")
        << false << TEntries{classFile, {"RPTALLFETCH.XML", classes}} << QStringLiteral("“RPTALLFETCH.XML”");
    QTest::newRow("report table in an analysis package")
        << true << TEntries{{"RPTTEMPLATECLASS.XML", classes}} << QStringLiteral("“RPTTEMPLATECLASS.XML”");
    QTest::newRow("malformed rowset") << false << TEntries{classFile, {"RPTBLOCK.XML", "<xml><s:Schema"}}
                                      << QStringLiteral("不是有效的数据文件");
    QTest::newRow("no report file") << false << TEntries{{"RPTBLOCK.XML", classes}} << QStringLiteral("缺少文件");
    QTest::newRow("not an archive") << true << TEntries{} << QStringLiteral("分析表模板导出包");
}

void TestTallyportLibrary::refusesCraftedPackages()
{
    QFETCH(bool, analysis);
    QFETCH(QList<TFixtureEntry>, entries);
    QFETCH(QString, expected);
    TTestDatabase receiver(QStringLiteral("receiver"));
    SeedReport(receiver.db(), "3100", "旧");
    SeedAnalysisTemplate(receiver.db(), "G1", "旧");
    const QStringList before = AllTemplateRows(receiver.db());
    pointAt(receiver);
    QTemporaryDir dir(m_outside.filePath("XXXXXX"));
    const QString package = dir.filePath("inner/crafted.rar");
    QDir().mkpath(dir.filePath("inner"));
    WriteBytes(package, entries.isEmpty() ? QByteArray("not an archive") : MakeZip(entries, ArchivePassword()));
    const QStringList homeBefore = filesBelow(m_home);

    const TSeen seen = run(analysis ? m_runFetch : m_runTallyport, package);
    QCOMPARE(seen.listed, QStringList()); // refused before the list
    QCOMPARE(seen.messages.size(), 1);
    QVERIFY2(seen.messages[0].contains(analysis ? QStringLiteral("数据解压失败") : QStringLiteral("报表模板接收失败")),
             qPrintable(seen.messages[0]));
    QVERIFY2(seen.messages[0].contains(expected), qPrintable(seen.messages[0]));
    QCOMPARE(AllTemplateRows(receiver.db()), before);
    QCOMPARE(filesBelow(dir.path()), QStringList{"inner/crafted.rar"});
    QCOMPARE(filesBelow(m_home), homeBefore);
    QCOMPARE(filesBelow(m_scratch.path()), QStringList());
}

void TestTallyportLibrary::withoutDatabaseShowsNothing()
{
    QFile::remove(QDir(m_home).filePath("statistics.ini"));
    TIniFile ini(QDir(m_home).filePath("statistics.ini"));
    ini.writeString("ValidDataBase", "ServerName", m_scratch.path()); // a socket folder with no server
    ini.writeString("ValidDataBase", "PORT", "1");
    for (TRun exportFunction : {m_runTallyport, m_runFetch}) {
        const TSeen seen = run(exportFunction, QString());
        QCOMPARE(seen.fileDialogs, 0);
        QCOMPARE(seen.messages, QStringList());
    }
}

void TestTallyportLibrary::packageExportsTakeAndGiveHostTexts_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::newRow("UTF-8 by default") << QString();
    QTest::newRow("GBK when set") << QStringLiteral("GBK");
}

void TestTallyportLibrary::packageExportsTakeAndGiveHostTexts()
{
    QFETCH(QString, encoding);
    TTestDatabase any;
    pointAt(any, encoding);
    auto host = [&](const QString& text) {
        return encoding.isEmpty() ? text.toUtf8() : QByteArray(QStringEncoder("GBK").encode(text));
    };
    QTemporaryDir dir(m_outside.filePath("XXXXXX"));
    const QString files = dir.filePath(QStringLiteral("数据包"));
    QDir().mkpath(files);
    WriteBytes(files + "/A01.xml", "<xml/>");
    const QString base = dir.filePath(QStringLiteral("党员信息"));
    TPackageInfo info;
    info.DataType = QStringLiteral("报表数据");
    info.SaveToFile(base + ".xml");
    const QString pack = QStringLiteral("WinRAR.exe a -IBCK -o+ -df -ep -hp%1 -inul \"%2.rar\" \"%3\\*.xml\"")
                             .arg(ArchivePassword(), base, files);
    QCOMPARE(m_execute(host(pack).constData()), 0);
    QCOMPARE(m_compose(host(base + ".xml").constData()), 1);

    char* archive = nullptr;
    QCOMPARE(m_decompose(host(base + ".rar").constData(), &archive), 1);
    QVERIFY(archive);
    QCOMPARE(QByteArray(archive), host(base + "1.rar"));
    m_free(archive);
    archive = nullptr;
    QCOMPARE(m_decompose(host(files + "/none.rar").constData(), &archive), 0);
    QVERIFY(archive); // set also when refused
    m_free(archive);
    m_free(nullptr);
    QCOMPARE(m_decompose(nullptr, nullptr), 0);
    QCOMPARE(m_compose(nullptr), 0);
    QCOMPARE(m_execute(nullptr), -1);
    QCOMPARE(m_execute("/nonexistent/program"), -1);
}

QTEST_MAIN(TestTallyportLibrary)
#include "tst_tallyport_library.moc"
