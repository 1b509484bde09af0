// The data-receiving server. With a notification area it sits there as an
// icon; without one (a server, or --headless) it runs as a plain process that
// writes what it does to standard output and ends on SIGTERM or SIGINT.

#include "common/system/PrivateFiles.h"
#include "common/system/ProgramOptions.h"
#include "common/system/SingleInstanceGuard.h"
#include "receiver/FrmTryIcon.h"
#include "receiver/ReceiverApp.h"
#include "receiver/ReceiverServer.h"

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QSystemTrayIcon>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &c, 1);
}

// SIGTERM and SIGINT end the event loop, so the service closes its
// connections and leaves no half-received file behind.
void quitOnSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, &QCoreApplication::quit);
    struct sigaction action { };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

void printLine(const QString& text)
{
    std::fprintf(stdout, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stdout);
}

bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

} // namespace

int main(int argc, char* argv[])
{
    // --help, --version and a wrong option end the program before any
    // window, folder or connection, also without a display.
    TProgramOptions options;
    options.Program = QStringLiteral("receiver");
    options.Usage = QStringLiteral("用法：\n"
                                   "  receiver [--headless]\n"
                                   "    启动数据接收服务：有图形界面时显示在通知区域，否则（或加 --headless 时）\n"
                                   "    作为普通进程运行，把所做的事写到标准输出，收到 SIGTERM 或 SIGINT 时结束。\n"
                                   "  receiver --help | --version\n"
                                   "    显示本说明或版本后退出。");
    options.Flags = {QStringLiteral("headless")};
    {
        QStringList arguments;
        for (int i = 1; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        if (const auto exitCode = HandleStandardOptions(arguments, options))
            return *exitCode;
    }
    // Received packages and what the service writes are its user's alone.
    UsePrivateFileModes();
    bool headless = false;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--headless") == 0)
            headless = true;
    }
    headless = headless || !hasDisplay();
    std::unique_ptr<QCoreApplication> app;
    if (headless)
        app = std::make_unique<QCoreApplication>(argc, argv);
    else
        app = std::make_unique<QApplication>(argc, argv);
    if (!headless && !QSystemTrayIcon::isSystemTrayAvailable())
        headless = true;
    QCoreApplication::setApplicationName(QString::fromUtf8(kReceiverTitle));

    auto showMessage = [headless](const QString& text) {
        if (headless)
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        else
            QMessageBox::information(nullptr, QStringLiteral("提示"), text);
    };

    TSingleInstanceGuard guard(QStringLiteral("PTransferTry"));
    try {
        if (guard.tryAcquire() != TSingleInstanceGuard::State::Acquired) {
            showMessage(QStringLiteral("数据接收服务已运行！"));
            return 1;
        }
    } catch (const std::exception& e) {
        showMessage(QString::fromUtf8(e.what()));
        return 1;
    }
    quitOnSignals();

    bool closing = false;
    QObject::connect(app.get(), &QCoreApplication::aboutToQuit, [&closing]() { closing = true; });
    TReceiverApp receiver(showMessage);
    receiver.setInfo(printLine);
    const auto result = receiver.start([&closing]() {
        QCoreApplication::processEvents();
        return !closing;
    });
    if (result == TReceiverApp::StartResult::NoDatabase)
        return 1;
    // The settings must change first: a service manager does not restart it
    // for that (EX_CONFIG).
    if (result == TReceiverApp::StartResult::NotSetUp)
        return kNotSetUpExitCode;

    std::unique_ptr<TFrmTryIcon> window;
    if (!headless) {
        window = std::make_unique<TFrmTryIcon>();
        if (receiver.server()) {
            QObject::connect(receiver.server(), &TReceiverServer::progressText, window.get(),
                             &TFrmTryIcon::showProgress);
        }
        window->setServiceStatus(result == TReceiverApp::StartResult::Serving ? QStringLiteral("服务已经开启")
                                                                              : QString());
    } else {
        if (result != TReceiverApp::StartResult::Serving)
            return 1; // a headless service without its port is of no use
    }
    if (receiver.server())
        QObject::connect(receiver.server(), &TReceiverServer::logText, printLine);
    if (result == TReceiverApp::StartResult::Serving)
        printLine(QStringLiteral("服务已经开启：%1").arg(receiver.listening()));

    const int code = app->exec();
    receiver.stop();
    return code;
}
