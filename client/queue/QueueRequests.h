#pragma once
// The requests the client makes through the queues. Each needs an open
// connection (OnceMQManager::ConnectQueueManager) and throws EQueueError.

#include "client/queue/QueueMessages.h"

#include <optional>

// The request for the list of received data, answered on the reply queue.
// Start() empties both queues and sends the request; Poll() is then called
// from a timer or a worker (never in a loop that blocks the window thread)
// until it returns the records.
class TReceivedListRequest {
public:
    // The polls before which the user is asked whether to go on waiting; the
    // count starts again at 0 after kPollCycle.
    static constexpr int kPollCycle = 2002;
    static bool PromptBefore(int pollCount);

    void Start();
    // The records once the reply has come, none before.
    std::optional<QList<TReceiveDataInfo>> Poll();
    // The poll count of the next Poll().
    int PollCount() const { return m_pollCount; }

private:
    int m_pollCount = 0;
};

void SendImportRequest(const QStringList& packageNames);
void SendDeleteRequest(const QList<TDeleteItem>& items);

// Makes sure the forwarding queue forwards to the superior at `address`
// (created when missing, its forwarding replaced when it points elsewhere)
// and puts the package there. `packagePath` is absolute.
void SendPackageUp(const QString& address, const QString& packagePath);
