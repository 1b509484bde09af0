#include "client/shell/ui/ProgramStart.h"

#include "client/shell/QueueConnection.h"
#include "client/shell/SetupCommands.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/ui/DataModuleStart.h"
#include "client/shell/ui/FmInstallKind.h"
#include "client/shell/ui/FmSetNetCondition.h"
#include "client/shell/ui/MainWindowLauncher.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/shell/ui/VarnelApplication.h"
#include "common/config/DatabaseConfig.h"
#include "common/system/PrivateFiles.h"
#include "common/system/ProgramOptions.h"
#include "common/system/SingleInstanceGuard.h"

#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

#include <cstdio>

int RunClient(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // --help, --version and a wrong option end the program before any
    // window, folder or connection, also without a display. The set-up
    // commands' options belong to them alone.
    TProgramOptions options;
    options.Program = QStringLiteral("Varnel");
    options.Usage = QStringLiteral("用法：\n"
                                   "  Varnel [快捷方式地址]\n"
                                   "    启动系统（需要图形界面）。\n"
                                   "  Varnel --help | --version\n"
                                   "    显示本说明或版本后退出。\n")
        + SetupUsage() + QLatin1Char('\n') + AddedSetupUsage();
    const bool setupCommand = IsSetupCommand(arguments);
    if (setupCommand) {
        options.Flags = SetupFlags();
        options.ValueOptions = SetupValueOptions();
    } else {
        options.MaxPositional = 1;
    }
    if (const auto exitCode = HandleStandardOptions(arguments, options))
        return *exitCode;

    // Backups, exports, received packages and the installation folder are
    // the user's alone.
    UsePrivateFileModes();
    // The set-up commands run before any window, also without a display.
    if (setupCommand) {
        QCoreApplication core(argc, argv);
        return RunSetupCommand(arguments, ConsoleSetupIo());
    }
    TVarnelApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Varnel"));
    // The desktop entry "varnel.desktop" and its icon belong to this program.
    app.setDesktopFileName(QStringLiteral("varnel"));
    app.setWindowIcon(QIcon(QStringLiteral(":/icons/varnel.svg")));
    app.setQuitOnLastWindowClosed(false);
    // Qt's own buttons and dialogs speak the users' language.
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(translator);

    TSingleInstanceGuard guard(QStringLiteral("Varnel"));
    try {
        switch (guard.tryAcquire()) {
        case TSingleInstanceGuard::State::Acquired: break;
        case TSingleInstanceGuard::State::RunningWithUi:
        case TSingleInstanceGuard::State::RunningStarting: {
            // The other instance shows a window or answers: it is in use.
            std::fprintf(stderr, "Varnel: %s\n", qPrintable(QStringLiteral("系统已运行！")));
            QMessageBox box(QMessageBox::NoIcon, QStringLiteral("提示"), QStringLiteral("系统已运行！"),
                            QMessageBox::Ok);
            box.exec();
            return 0;
        }
        case TSingleInstanceGuard::State::NotAnswering:
            // The other instance hangs without a window: end it and go on.
            if (!guard.endHangingInstance()) {
                std::fprintf(stderr, "Varnel: another instance holds %s and cannot be ended.\n",
                             qPrintable(guard.lockPath()));
                return 1;
            }
            break;
        }
    } catch (const std::exception& e) {
        // The installation folder cannot hold the lock: nothing can start.
        std::fprintf(stderr, "Varnel: %s\n", e.what());
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("提示"), QString::fromUtf8(e.what()), QMessageBox::Ok);
        box.exec();
        return 1;
    }

    SystemInfo();
    const QString shortcutArgument = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();

    // A first start asks what kind of installation this is.
    if (!QFileInfo::exists(StatisticsIniPath())) {
        TfmInstallKind installKind;
        if (installKind.exec() != QDialog::Accepted)
            return 0;
    }

    // The message queues: connected before the data module, closed last.
    TQueueConnectionScope queueConnection;
    std::unique_ptr<TDMComPty> dataModule;
    bool mainWindowShown = false;
    try {
        dataModule = StartDataModule();
        std::unique_ptr<TfmSetNetCondition> addressDialog;
        while (!SystemInfo().isSingle() && !dataModule->ready()) {
            if (!addressDialog)
                addressDialog = std::make_unique<TfmSetNetCondition>(shortcutArgument);
            if (!addressDialog->ExecuteAddressDialog())
                return 0;
            dataModule.reset();
            dataModule = StartDataModule();
        }
        if (dataModule->ready()) {
            mainWindowShown = StartSession(guard);
        } else {
            if (!dataModule->failure().isEmpty())
                std::fprintf(stderr, "Varnel: %s\n", qPrintable(dataModule->failure()));
            dataModule.reset();
            return 1;
        }
    } catch (const std::exception& e) {
        // An error of the start itself: the program ends without its window.
        std::fprintf(stderr, "Varnel: %s\n", e.what());
    }
    if (!mainWindowShown)
        return 1;
    app.setQuitOnLastWindowClosed(true);
    return app.exec();
}
