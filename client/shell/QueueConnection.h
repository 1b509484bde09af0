#pragma once
// The program's connection to the message queues, opened at the start and
// closed at the end. The queue transport installs the two steps; without it
// both do nothing.

#include <QString>

#include <functional>

struct TQueueConnectionSteps {
    // Opens the connection; false with the reason when it cannot.
    std::function<bool(QString* reason)> Connect;
    std::function<void()> Disconnect;
};
void SetQueueConnectionSteps(TQueueConnectionSteps steps);

// Connects; a failure is only reported on standard error, the start goes on.
void ConnectQueueAtStart();
void DisconnectQueueAtEnd();

// Closes the connection when the scope ends, however the program ends.
class TQueueConnectionScope {
public:
    TQueueConnectionScope() { ConnectQueueAtStart(); }
    ~TQueueConnectionScope() { DisconnectQueueAtEnd(); }
    TQueueConnectionScope(const TQueueConnectionScope&) = delete;
    TQueueConnectionScope& operator=(const TQueueConnectionScope&) = delete;
};
