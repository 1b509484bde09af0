/*
 * Keeps the queue transport's connect and disconnect steps in a process-wide static and runs them
 * at program start and end, never letting a failure stop the program.
 */
#include "client/shell/QueueConnection.h"

#include <cstdio>

namespace {

TQueueConnectionSteps& steps()
{
    static TQueueConnectionSteps s;
    return s;
}

} // namespace

void SetQueueConnectionSteps(TQueueConnectionSteps s) { steps() = std::move(s); }

void ConnectQueueAtStart()
{
    if (!steps().Connect)
        return;
    QString reason;
    // A thrown std::exception is reported the same way as a false return.
    try {
        if (steps().Connect(&reason))
            return;
    } catch (const std::exception& e) {
        reason = QString::fromUtf8(e.what());
    }
    std::fprintf(stderr, "Varnel: %s %s\n", qPrintable(QStringLiteral("数据同步服务连接失败：")), qPrintable(reason));
}

void DisconnectQueueAtEnd()
{
    if (!steps().Disconnect)
        return;
    try {
        steps().Disconnect();
    } catch (const std::exception&) {
        // Ending the program: nothing more to do with the queues.
    }
}
