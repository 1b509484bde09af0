/*
 * Tests the client shell's rules: how an exception becomes a user message and a logged error text,
 * and how the installed application handler shows and logs an exception thrown inside an event
 * handler. It also tests helpers for numbers, GUID texts, file deletion by mask, byte streams,
 * modal windows and shortcut URLs. Data-driven cases pair a _data slot that fills rows with a slot
 * that QFETCHes them. A test that replaces the error presenter or the log writer puts them back at
 * its end, so later tests are not affected. The tests run under the client's application object
 * built in main.
 */
#include "client/shell/ExceptionMessages.h"
#include "client/shell/ShortcutUrl.h"
#include "client/shell/Utilities.h"
#include "client/shell/ui/FmBasicForm.h"
#include "client/shell/ui/VarnelApplication.h"
#include "common/errors/VarnelError.h"

#include <QBuffer>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

class TestShellRules : public QObject {
    Q_OBJECT
private slots:
    void exceptionMessages_data()
    {
        // Each row gives a kind index, the exception text and the expected message. The switch in
        // exceptionMessages maps the kind to an exception class, and kind 5 or more becomes a
        // std::runtime_error.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("div") << 0 << "x"
                             << "除数不能为零，无法完成此操作！";
        QTest::newRow("access") << 1 << "x"
                                << "访问了无效的内存区域，无法完成此操作！";
        QTest::newRow("database") << 2 << "x"
                                  << "数据库操作出现错误，无法完成此操作！";
        // The class decides before the text: a database error whose text says connection dead
        // still gets the general database message.
        QTest::newRow("database wins over connection dead") << 2 << "server: connection dead"
                                                            << "数据库操作出现错误，无法完成此操作！";
        QTest::newRow("file") << 3 << "x"
                              << "文件不能打开，无法完成此操作！";
        QTest::newRow("convert") << 4 << "x"
                                 << "类型转换失败，无法完成此操作！";
        // For an exception outside the known classes, the text connection dead selects the
        // connection-lost message.
        QTest::newRow("connection dead") << 5 << "socket: connection dead"
                                         << "数据库链接意外中断，无法完成此操作！";
        // The match is case-sensitive, so the same words with capitals fall through to the generic
        // message.
        QTest::newRow("connection dead, other case") << 5 << "Connection Dead"
                                                     << "程序出现异常，无法完成此操作！";
        QTest::newRow("other") << 5 << "x"
                               << "程序出现异常，无法完成此操作！";
    }
    void exceptionMessages()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // Each case builds a different exception type, so a lambda returns the message. Every
        // branch passes through DescribeException before ExceptionMessageFor, so both steps are
        // covered.
        auto message = [&]() -> QString {
            switch (kind) {
            case 0: return ExceptionMessageFor(DescribeException(EDivByZero(text)));
            case 1: return ExceptionMessageFor(DescribeException(EAccessViolation(text)));
            case 2: return ExceptionMessageFor(DescribeException(EDatabaseError(text, QStringLiteral("08006"))));
            case 3: return ExceptionMessageFor(DescribeException(EFOpenError(text)));
            case 4: return ExceptionMessageFor(DescribeException(EConvertError(text)));
            default: return ExceptionMessageFor(DescribeException(std::runtime_error(text.toStdString())));
            }
        };
        QCOMPARE(message(), expected);
    }

    void descendantOfDatabaseErrorCountsAsDatabase()
    {
        // This subclass is declared here and is unknown to the message table. It checks that the
        // database message follows inheritance, while the logged text uses the overridden
        // className.
        class EConflict : public EDatabaseError {
        public:
            using EDatabaseError::EDatabaseError;
            QString className() const override { return QStringLiteral("EConflict"); }
        };
        QCOMPARE(ExceptionMessageFor(DescribeException(EConflict(QStringLiteral("row changed")))),
                 QStringLiteral("数据库操作出现错误，无法完成此操作！"));
        // The error text joins the class label and the description label with CR LF between them.
        QCOMPARE(ExceptionErrorText(DescribeException(EConflict(QStringLiteral("row changed")))),
                 QStringLiteral("错误类型:EConflict \r\n错误描述:row changed"));
    }

    void handlerShowsAndLogs()
    {
        QString shown, logged;
        // SetErrorPresenter returns the presenter it replaced, which is restored at the end of the
        // test.
        const TErrorPresenter previous = SetErrorPresenter([&](const QString& m) { shown = m; });
        SetErrorLogWriter([&](const QString& entry) { logged = entry; });
        QWidget form;
        form.setWindowTitle(QStringLiteral("组织管理"));
        auto* edit = new QLineEdit(&form);
        edit->setObjectName(QStringLiteral("edtName"));
        form.show();
        QApplication::setActiveWindow(&form);
        edit->setFocus();
        QCoreApplication::processEvents();
        // An exception thrown inside an event handler ends in the handler.
        QTimer::singleShot(0, &form, []() { throw EFOpenError(QStringLiteral("a.xml")); });
        QTRY_VERIFY(!shown.isEmpty()); // waits for the handler, within a deadline
        QCOMPARE(shown, QStringLiteral("文件不能打开，无法完成此操作！"));
        // QVERIFY2 prints the whole log entry if the class label is missing from it.
        QVERIFY2(logged.contains(QStringLiteral("错误类型:EFOpenError")), qPrintable(logged));
        QVERIFY(logged.contains(QStringLiteral("错误描述:a.xml")));
        SetErrorLogWriter({});
        SetErrorPresenter(previous);
    }

    void isNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("int") << "12" << true;
        QTest::newRow("negative") << "-3" << true;
        QTest::newRow("decimal") << "1.5" << true;
        QTest::newRow("exponent") << "2e10" << true;
        // The whole text must be a number: trailing letters, an inner blank, empty text and a lone
        // sign are all rejected.
        QTest::newRow("letters after") << "12a" << false;
        QTest::newRow("inner blank") << "1 2" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("sign only") << "-" << false;
    }
    void isNumber()
    {
        QFETCH(QString, text);
        QTEST(IsNumber(text), "expected");
    }

    void guidTexts()
    {
        static const QRegularExpression shape(
            QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
        QSet<QString> seen;
        // All 1000 values must match the upper-case 8-4-4-4-12 hex shape, and the set proves they
        // are all distinct.
        for (int i = 0; i < 1000; ++i) {
            const QString g = NewGuidText();
            QVERIFY2(shape.match(g).hasMatch(), qPrintable(g));
            seen.insert(g);
        }
        QCOMPARE(seen.size(), 1000);
    }

    void deleteFilesByMask()
    {
        QTemporaryDir dir;
        for (const char* name : {"a.xml", "b.xml", "c.txt"}) {
            QFile f(dir.filePath(QLatin1String(name)));
            f.open(QIODevice::WriteOnly);
        }
        // A folder whose name matches the mask shows that only files are deleted. The count is 2
        // (a.xml and b.xml), and both c.txt and sub.xml remain.
        QDir(dir.path()).mkdir(QStringLiteral("sub.xml"));
        QCOMPARE(DeleteFilesByMask(dir.filePath(QStringLiteral("*.xml"))), 2);
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("c.txt"))));
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("sub.xml"))).isDir());
        // DeleteFileBeside resolves the name in the folder of the first path. A name that climbs
        // out with .. is refused, while a plain name beside the path is deleted.
        QVERIFY(!DeleteFileBeside(dir.filePath(QStringLiteral("c.txt")), QStringLiteral("../c.txt")));
        QVERIFY(DeleteFileBeside(dir.filePath(QStringLiteral("x")), QStringLiteral("c.txt")));
    }

    void bytesAndStreams()
    {
        QBuffer source;
        // The length is passed explicitly because the text starts with a zero byte, which would
        // otherwise end it; 2 leading bytes plus 8 letters make 10.
        source.setData(QByteArray("\x00\x01workbook", 10));
        source.open(QIODevice::ReadOnly);
        source.seek(5);
        const QByteArray bytes = StreamToBytes(source); // from the start, whatever the position
        QCOMPARE(bytes.size(), 10);
        // The returned buffer is left positioned at its end, 10, not at the start.
        auto stream = BytesToStream(QVariant(bytes));
        QVERIFY(stream);
        QCOMPARE(stream->pos(), 10);
        QCOMPARE(stream->data(), bytes);
        // A variant holding text rather than bytes gives no stream.
        QVERIFY(!BytesToStream(QVariant(QStringLiteral("text"))));
    }

    void modalWindowHidesItsOwnerAndIsFreed()
    {
        QWidget owner;
        owner.show();
        auto window = std::make_unique<TFmBasicForm>();
        // Checks the template form's own title and its default size of 640 by 402.
        QCOMPARE(window->windowTitle(), QStringLiteral("标准窗口模板"));
        QCOMPARE(window->size(), QSize(640, 402));
        QPointer<QDialog> seen = window.get();
        bool ownerHidden = false;
        // The timer fires inside the modal loop of ShowModalWindow. There it records whether the
        // owner is hidden, then ends the dialog with Accepted.
        QTimer::singleShot(0, seen, [&]() {
            ownerHidden = !owner.isVisible();
            seen->done(QDialog::Accepted);
        });
        // ShowModalWindow takes the window as a unique_ptr and hides the owner while the dialog
        // runs. It returns the dialog result, shows the owner again and destroys the window, which
        // the null QPointer confirms.
        QCOMPARE(ShowModalWindow(std::move(window), &owner, true), int(QDialog::Accepted));
        QVERIFY(ownerHidden);
        QVERIFY(owner.isVisible());
        QVERIFY(seen.isNull());
    }

    void shortcutUrls()
    {
        // The address is the host part of the URL, without scheme, port or path.
        QCOMPARE(AddressFromShortcutUrl(QStringLiteral("http://10.2.3.4:8080/query")), QStringLiteral("10.2.3.4"));
        QCOMPARE(ReplaceShortcutUrlHost(QStringLiteral("http://127.0.0.1:98021/query"), QStringLiteral("10.0.0.9")),
                 QStringLiteral("http://10.0.0.9:98021/query"));
        QCOMPARE(ReplaceShortcutUrlHost(QStringLiteral("http://old/x"), QStringLiteral("new")),
                 QStringLiteral("http://new"));
    }
};

// The application object of the client, so that exceptions thrown in event
// handlers reach its handler as they do in the program.
int main(int argc, char** argv)
{
    TVarnelApplication app(argc, argv);
    TestShellRules test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_shell_rules.moc"
