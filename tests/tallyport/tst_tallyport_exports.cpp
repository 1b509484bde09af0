// The package exports of the library, called as the outside program calls
// them.

#include "common/package/PackageInfo.h"
#include "tallyport/Tallyport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

class TestTallyportExports : public QObject {
    Q_OBJECT
private slots:
    void packComposeDecompose();
    void mutexExcuteReportsWhetherItRan();
};

void TestTallyportExports::packComposeDecompose()
{
    QTemporaryDir dir;
    const QString scratch = dir.filePath(QStringLiteral("数据包"));
    QDir().mkpath(scratch);
    QFile data(scratch + QStringLiteral("/RPTTEMPLATE.xml"));
    QVERIFY(data.open(QIODevice::WriteOnly));
    data.write("<xml/>");
    data.close();
    const QString base = dir.filePath(QStringLiteral("模板"));
    TPackageInfo info;
    info.DataType = QStringLiteral("报表数据");
    info.SaveToFile(base + QStringLiteral(".xml"));

    const QString pack =
        QStringLiteral("WinRAR.exe a -IBCK -o+ -df -ep -hpr4Kd%Tq9mW2zXe7L -inul \"%1.rar\" \"%2\\*.xml\"")
            .arg(base, scratch);
    QCOMPARE(MutexExcute(pack.toUtf8().constData()), 0);
    QCOMPARE(ComposeFile((base + QStringLiteral(".xml")).toUtf8().constData()), 1);
    QVERIFY(!QFileInfo::exists(base + QStringLiteral(".xml")));

    char* archive = nullptr;
    QCOMPARE(DecomposeDataFile((base + QStringLiteral(".rar")).toUtf8().constData(), &archive), 1);
    QCOMPARE(QString::fromUtf8(archive), base + QStringLiteral("1.rar"));
    const QString unpack = QStringLiteral("WinRAR.exe e -IBCK -o+ -ep -hpr4Kd%Tq9mW2zXe7L -inul \"%1\" \"%2/out\\\"")
                               .arg(QString::fromUtf8(archive), dir.path());
    QCOMPARE(MutexExcute(unpack.toUtf8().constData()), 0);
    QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("out/RPTTEMPLATE.xml"))));
    TallyportFreeText(archive);

    QCOMPARE(ComposeFile(dir.filePath(QStringLiteral("missing.xml")).toUtf8().constData()), 0);
    QCOMPARE(DecomposeDataFile(dir.filePath(QStringLiteral("out/RPTTEMPLATE.xml")).toUtf8().constData(), &archive), 0);
    QVERIFY(archive); // set also on failure
    TallyportFreeText(archive);
}

void TestTallyportExports::mutexExcuteReportsWhetherItRan()
{
    QCOMPARE(MutexExcute("false"), 0);
    QCOMPARE(MutexExcute("/nonexistent/program"), -1);
    QCOMPARE(MutexExcute("WinRAR.exe e -hpx \"/nonexistent.rar\" \"/tmp/x\\\""), -1);
}

QTEST_GUILESS_MAIN(TestTallyportExports)
#include "tst_tallyport_exports.moc"
