/*
 * Implements the library's C exports. Each one catches every exception, so a failure becomes a
 * return value plus a line on standard error through report. Texts cross the boundary in the
 * encoding named in statistics.ini: incoming ones go through DecodeHostText, and outgoing ones are
 * copied by handBack into malloc'd memory that TallyportFreeText releases. The two window exports
 * go through runWindows, which uses or creates a QApplication, opens the named Qt connection with
 * the dialog's database settings, runs the dialog and closes the connection again.
 */
#include "tallyport/Tallyport.h"

#include "client/report/packages/ui/FFetchOut.h"
#include "client/shell/ErrorLog.h"
#include "common/config/DatabaseConfig.h"
#include "common/database/PgParams.h"
#include "common/database/QtConnection.h"
#include "common/errors/VarnelError.h"
#include "common/package/PackageHelper.h"
#include "common/package/RunHiddenAndWait.h"
#include "tallyport/TallyportConfig.h"
#include "tallyport/ui/FrmRptTallyport.h"

#include <QApplication>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The one connection name both window exports open; runWindows closes it again before it returns.
const QString kConnection = QStringLiteral("TallyportDb");

void report(const char* name, const QString& error)
{
    std::fprintf(stderr, "Tallyport: %s: %s\n", name, error.toUtf8().constData());
}

// Reads statistics.ini on every call, so a changed TextEncoding applies from the next export call
// on.
TTextEncoding encoding() { return TallyportTextEncoding(StatisticsIniPath()); }

char* handBack(const QString& text)
{
    const QByteArray bytes = EncodeHostText(text, encoding());
    // malloc, not new, so that the free in TallyportFreeText matches. The extra byte copies the
    // zero QByteArray keeps after its data. A failed allocation hands back null.
    char* copy = static_cast<char*>(std::malloc(size_t(bytes.size()) + 1));
    if (copy)
        std::memcpy(copy, bytes.constData(), size_t(bytes.size()) + 1);
    return copy;
}

// Runs a window export: on the host's application when there is one (on its
// thread only), otherwise on an application made for the call.
template <class Work> void runWindows(const char* name, TTallyportDialog dialog, Work work)
{
    try {
        std::unique_ptr<QApplication> own;
        // A host application without widgets cannot show a dialog, and widgets may only be used on
        // the application's thread, so both cases are reported and nothing runs.
        if (auto* app = QCoreApplication::instance()) {
            if (!qobject_cast<QApplication*>(app)) {
                report(name, QStringLiteral("the host runs no QApplication, so no window can be shown"));
                return;
            }
            if (QThread::currentThread() != app->thread()) {
                report(name, QStringLiteral("called outside the thread of the host's QApplication"));
                return;
            }
        } else {
            // Static because QApplication keeps referring to argc and argv for its whole life.
            static int argc = 1;
            static char argv0[] = "Tallyport";
            static char* argv[] = {argv0, nullptr};
            own = std::make_unique<QApplication>(argc, argv);
        }
        // Error log lines written during the call reach standard error tagged with this export's
        // name.
        SetErrorLogWriter([name](const QString& text) { report(name, text); });
        QSqlDatabase db;
        try {
            db = OpenQtConnection(kConnection,
                                  TPgParams::fromConfig(TallyportDatabaseConfig(StatisticsIniPath(), dialog)));
        } catch (const EVarnelError& e) {
            // Without a database the export shows nothing.
            report(name, e.message());
            // The connection is closed even though opening failed, as on every other exit after
            // the open is attempted.
            CloseQtConnection(kConnection);
            return;
        }
        work(db);
        // The last handle is dropped first, so no QSqlDatabase still refers to the connection when
        // it is closed.
        db = QSqlDatabase();
        CloseQtConnection(kConnection);
    } catch (const std::exception& e) {
        report(name, QString::fromUtf8(e.what()));
        CloseQtConnection(kConnection);
    } catch (...) {
        report(name, QStringLiteral("unknown failure"));
        CloseQtConnection(kConnection);
    }
}

} // namespace

void RunTallyport(void)
{
    runWindows("RunTallyport", TTallyportDialog::TemplateReceive, [](const QSqlDatabase& db) {
        TFrmRptTallyport dialog(db);
        dialog.Run();
    });
}

void RunPRptFetchAnalyze(void)
{
    runWindows("RunPRptFetchAnalyze", TTallyportDialog::AnalysisReceive, [](const QSqlDatabase& db) {
        TFFetchOut dialog(db, TFFetchOut::TMode::Receive);
        dialog.Run();
    });
}

int ComposeFile(const char* infoDocumentPath)
{
    try {
        // A null path gives 0 without any line on standard error.
        if (!infoDocumentPath)
            return 0;
        QString error;
        if (TPackageHelper::ComposeFile(DecodeHostText(infoDocumentPath, encoding()), &error))
            return 1;
        report("ComposeFile", error);
    } catch (const std::exception& e) {
        report("ComposeFile", QString::fromUtf8(e.what()));
    } catch (...) {
        report("ComposeFile", QStringLiteral("unknown failure"));
    }
    return 0;
}

int DecomposeDataFile(const char* packagePath, char** archivePath)
{
    QString out;
    bool ok = false;
    try {
        if (packagePath) {
            QString error;
            ok = TPackageHelper::DecomposeDataFile(DecodeHostText(packagePath, encoding()), &out, &error);
            if (!ok)
                report("DecomposeDataFile", error);
        }
    } catch (const std::exception& e) {
        report("DecomposeDataFile", QString::fromUtf8(e.what()));
        ok = false;
    } catch (...) {
        report("DecomposeDataFile", QStringLiteral("unknown failure"));
        ok = false;
    }
    // *archivePath is set on failure too: to whatever out holds, which is empty unless the helper
    // filled it. It is null if the copy cannot be made.
    if (archivePath) {
        try {
            *archivePath = handBack(out);
        } catch (...) {
            *archivePath = nullptr;
        }
    }
    return ok ? 1 : 0;
}

int MutexExcute(const char* commandLine)
{
    try {
        // A null command gives -1 without a report. Otherwise RunHiddenAndWait's result is passed
        // through, and any nonzero result is reported with its error text.
        if (!commandLine)
            return -1;
        QString error;
        const int result = RunHiddenAndWait(DecodeHostText(commandLine, encoding()), &error);
        if (result != 0)
            report("MutexExcute", error);
        return result;
    } catch (const std::exception& e) {
        report("MutexExcute", QString::fromUtf8(e.what()));
    } catch (...) {
        report("MutexExcute", QStringLiteral("unknown failure"));
    }
    return -1;
}

// free ignores a null pointer, which is what the header promises.
void TallyportFreeText(char* text) { std::free(text); }
