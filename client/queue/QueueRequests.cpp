/*
 * Carries out the client's queue requests over OnceMQManager. The received-list exchange clears
 * both queues, sends, and then reads the reply queue once per Poll, while the import, delete and
 * package sends are single puts.
 */
#include "client/queue/QueueRequests.h"

#include "client/queue/OnceMQManager.h"

bool TReceivedListRequest::PromptBefore(int pollCount)
{
    return pollCount == 200 || pollCount == 800 || pollCount == 1200 || pollCount == 2000;
}

void TReceivedListRequest::Start()
{
    m_pollCount = 0;
    // Clearing the reply queue first keeps a leftover reply from being taken as the answer to this
    // request.
    OnceMQManager::CleanMessages(QueueName::Reply);
    OnceMQManager::CleanMessages(QueueName::Request);
    OnceMQManager::PutMessage(QueueName::Request, ReceivedListRequestText());
}

std::optional<QList<TReceiveDataInfo>> TReceivedListRequest::Poll()
{
    // Counted before the read and wrapping to 0 after 2001: after 200 polls PollCount() is 200,
    // the first count PromptBefore accepts.
    m_pollCount = (m_pollCount + 1) % kPollCycle;
    const QByteArray reply = OnceMQManager::GetMessageText(QueueName::Reply);
    if (reply.isEmpty())
        return std::nullopt;
    return ParseReceivedList(reply);
}

void SendImportRequest(const QStringList& packageNames)
{
    OnceMQManager::PutMessage(QueueName::Import, ImportRequestText(packageNames));
}

void SendDeleteRequest(const QList<TDeleteItem>& items)
{
    OnceMQManager::PutMessage(QueueName::Delete, DeleteRequestText(items));
}

void SendPackageUp(const QString& address, const QString& packagePath)
{
    const QString superior = address.trimmed();
    if (superior.isEmpty())
        throw EQueueError(QStringLiteral("请输入上级服务器IP地址!"));
    // A missing queue counts as forwarding nowhere, so it gets created.
    const std::optional<QString> current = OnceMQManager::QueueExists(QueueName::Forward)
        ? OnceMQManager::GetQueueRemoteInfo(QueueName::Forward)
        : std::nullopt;
    // Creating the forwarding again replaces its target in one step; an
    // address that cannot be used leaves the old forwarding as it was.
    if (!current || current->compare(superior, Qt::CaseInsensitive) != 0)
        OnceMQManager::CreateRemoteQueue(QueueName::Forward, superior, QueueName::SuperiorFiles);
    OnceMQManager::PutFile(QueueName::Forward, packagePath);
}
