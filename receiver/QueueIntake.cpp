/*
 * Pulls packages and transfer-list requests from the broker on a single-shot timer: tick calls
 * drain, which connects and declares the queues when no broker is held, takes up to
 * kMessagesPerTick packages and then answers the waiting requests; tick picks the next delay from
 * the outcome. Each package is copied to a temporary file to be described and signature-checked,
 * then judged, stored and entered in one transaction, and acknowledged last.
 */
#include "receiver/QueueIntake.h"

#include "client/queue/QueueMessages.h"
#include "common/database/SqlExec.h"
#include "common/delivery/ExchangeProtocol.h"
#include "common/delivery/LinkPasswords.h"
#include "common/errors/VarnelError.h"
#include "common/package/PackageHelper.h"
#include "common/package/PackageInfo.h"
#include "common/system/FileReplacement.h"
#include "receiver/LogText.h"
#include "receiver/PackageEntry.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QTemporaryFile>

#include <cstdlib>

namespace {

constexpr int kIdlePollMs = 500; // the queue was empty
constexpr int kRetryMs = 5000; // the broker or the database failed
constexpr int kMessagesPerTick = 20; // then other events get their turn

bool sameBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Sizes are compared first so a file of another length is never read; a missing file fails to
    // open and so never matches.
    return file.size() == bytes.size() && file.open(QIODevice::ReadOnly) && file.readAll() == bytes;
}

} // namespace

TQueueIntake::TQueueIntake(TBrokerSettings broker, QString storeRoot, QString databaseConnection, qint64 maxFileSize,
                           std::function<void(const QString&)> log, QObject* parent)
    : QObject(parent),
      m_brokerSettings(std::move(broker)),
      m_storeRoot(std::move(storeRoot)),
      m_databaseConnection(std::move(databaseConnection)),
      m_maxFileSize(maxFileSize),
      m_log(std::move(log))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TQueueIntake::tick);
}

TQueueIntake::~TQueueIntake() { stop(); }

void TQueueIntake::log(const QString& text) const
{
    if (m_log)
        m_log(text);
}

void TQueueIntake::start()
{
    log(QStringLiteral("从消息服务器 %1:%2 的队列“%3”接收数据包。")
            .arg(m_brokerSettings.host)
            .arg(m_brokerSettings.port)
            .arg(QueueIntake::Queue));
    // The first tick runs once the event loop gets control; the broker is connected there, not
    // here.
    m_timer.start(0);
}

void TQueueIntake::stop()
{
    m_timer.stop();
    if (m_broker)
        m_broker->Disconnect();
    m_broker.reset();
}

void TQueueIntake::tick()
{
    int interval = kIdlePollMs;
    try {
        // drain counts packages and requests together: 20 or more taken means more may wait, so
        // the next tick runs at 0 ms, with other events still handled in between.
        interval = drain() >= kMessagesPerTick ? 0 : kIdlePollMs;
        if (!m_lastFailure.isEmpty())
            log(QStringLiteral("消息队列已恢复。"));
        m_lastFailure.clear();
    } catch (const EVarnelError& e) {
        // Said once, not at every retry.
        if (e.message() != m_lastFailure)
            log(QStringLiteral("消息队列：%1").arg(e.message()));
        m_lastFailure = e.message();
        // Only a broker that reports itself disconnected is dropped; after a database failure the
        // connected one is kept for the retry.
        if (m_broker && !m_broker->IsConnected())
            m_broker.reset();
        interval = kRetryMs;
    }
    m_timer.start(interval);
}

int TQueueIntake::drain()
{
    // Created only when none is held, so the first drain after a reset reconnects and declares the
    // queues again.
    if (!m_broker) {
        auto broker = CreateMessageBroker();
        broker->Connect(m_brokerSettings);
        broker->DeclareQueue(QueueIntake::Queue);
        broker->DeclareQueue(QueueIntake::DeadLetterQueue);
        for (const QString& queue : {QueueName::Request, QueueName::Reply, QueueName::Import})
            broker->DeclareQueue(queue);
        m_broker = std::move(broker);
    }
    int taken = 0;
    while (taken < kMessagesPerTick) {
        const std::optional<TBrokerDelivery> delivery = m_broker->Take(QueueIntake::Queue);
        if (!delivery)
            break;
        ++taken;
        // A message given back ends the batch with an exception, so tick waits kRetryMs instead of
        // taking it again at once.
        if (!handle(*delivery))
            throw EVarnelError(QStringLiteral("数据包暂不能登记，稍后重试。"));
    }
    return taken + answerRequests();
}

bool TQueueIntake::databaseAnswers() const
{
    try {
        // Passing false keeps database() from opening a closed connection; any failure of this
        // trivial query counts as a lost connection.
        return QueryValue(QSqlDatabase::database(m_databaseConnection, false), QStringLiteral("SELECT 1")).toInt() == 1;
    } catch (const EVarnelError&) {
        return false;
    }
}

int TQueueIntake::answerRequests()
{
    const QSqlDatabase db = QSqlDatabase::database(m_databaseConnection, false);
    int taken = 0;
    while (const std::optional<TBrokerDelivery> delivery = m_broker->Take(QueueName::Request)) {
        ++taken;
        // Only the exact request text is served; anything else is acknowledged and dropped, so it
        // cannot come back, and at most 60 bytes of it are logged.
        if (delivery->message.body != ReceivedListRequestText()) {
            m_broker->Acknowledge(delivery->tag);
            log(EscapeControls(QStringLiteral("队列“%1”中的消息“%2”不是可识别的请求，已丢弃。")
                                   .arg(QueueName::Request, QString::fromUtf8(delivery->message.body.left(60)))));
            continue;
        }
        QList<TReceiveDataInfo> records;
        try {
            records = QueueAnswers::ReceivedListRecords(db);
        } catch (const EQueueError&) {
            // A broker failure passes to tick unchanged; a database failure first releases the
            // request so that a later tick answers it.
            throw;
        } catch (const EVarnelError& e) {
            m_broker->Release(delivery->tag);
            throw EVarnelError(QStringLiteral("接收列表暂不能读取（%1），稍后重试。").arg(e.message()));
        }
        // An empty list is one record separator: an empty message could not
        // be told from none.
        const QByteArray reply = records.isEmpty() ? QByteArray(1, kRecordSeparator) : ComposeReceivedList(records);
        // Put comes before Acknowledge, so a failed put leaves the request unacknowledged.
        m_broker->Put(QueueName::Reply, reply);
        m_broker->Acknowledge(delivery->tag);
        log(QStringLiteral("已在队列“%1”答复接收列表（%2 个党组织）。").arg(QueueName::Reply).arg(records.size()));
    }
    while (const std::optional<TBrokerDelivery> delivery = m_broker->Take(QueueName::Import)) {
        ++taken;
        answerImport(*delivery);
    }
    return taken;
}

void TQueueIntake::answerImport(const TBrokerDelivery& delivery)
{
    QStringList names;
    try {
        // A malformed body is acknowledged and dropped rather than released, so it never returns
        // to the queue.
        names = ParseImportRequest(delivery.message.body);
    } catch (const EQueueError& e) {
        m_broker->Acknowledge(delivery.tag);
        log(EscapeControls(
            QStringLiteral("队列“%1”中的消息不是入库请求（%2），已丢弃。").arg(QueueName::Import, e.message())));
        return;
    }
    const QSqlDatabase db = QSqlDatabase::database(m_databaseConnection, false);
    log(QStringLiteral("收到入库请求：%1 个数据包。").arg(names.size()));
    for (const QString& name : std::as_const(names)) {
        try {
            log(EscapeControls(QueueAnswers::ImportReceived(db, name, m_importSettings)));
        } catch (const EVarnelError& e) {
            // A lost connection is no refusal: the request waits for it.
            if (!databaseAnswers()) {
                // The whole request goes back, names already imported from it included.
                m_broker->Release(delivery.tag);
                throw EVarnelError(QStringLiteral("数据包“%1”暂不能入库（%2），稍后重试。").arg(name, e.message()));
            }
            // With the connection still answering, the error is this package's own refusal: it is
            // logged and the remaining names are still tried.
            log(EscapeControls(QStringLiteral("数据包“%1”未入库：%2").arg(name.left(200), e.message())));
        }
    }
    m_broker->Acknowledge(delivery.tag);
}

void TQueueIntake::deadLetter(const TBrokerDelivery& delivery, const QString& reason)
{
    // Body and file name go to the dead-letter queue before the original is acknowledged.
    m_broker->Put(QueueIntake::DeadLetterQueue, delivery.message.body, delivery.message.fileName);
    m_broker->Acknowledge(delivery.tag);
    log(EscapeControls(QStringLiteral("队列“%1”中的消息“%2”（%3 字节）不是可接收的数据包（%4），已移到队列“%5”。")
                           .arg(QueueIntake::Queue, delivery.message.fileName.left(100))
                           .arg(delivery.message.body.size())
                           .arg(reason, QueueIntake::DeadLetterQueue)));
}

bool TQueueIntake::handle(const TBrokerDelivery& delivery)
{
    const QString name = delivery.message.fileName;
    const QByteArray& body = delivery.message.body;
    if (name.isEmpty()) {
        deadLetter(delivery, QStringLiteral("没有文件名"));
        return true;
    }
    for (const QString& problem :
         {PackageEntry::NameProblem(name), PackageEntry::SizeProblem(name, body.size(), m_maxFileSize)}) {
        if (!problem.isEmpty()) {
            deadLetter(delivery, problem);
            return true;
        }
    }
    // The test is case-sensitive, so a name ending in ".RAR" is dead-lettered.
    if (!name.endsWith(QLatin1String(".rar"))) {
        deadLetter(delivery, QStringLiteral("不是 .rar 数据包"));
        return true;
    }

    // Packages through the queue go where packages over a connection go.
    const QString dir = QDir(m_storeRoot).filePath(Exchange::KindFolder(Exchange::kKindInformation));
    const QString path = QDir(dir).filePath(name);
    // A folder that cannot be made says nothing of the message: it goes back, and false makes
    // drain throw, so tick retries after kRetryMs.
    if (!QDir().mkpath(dir)) {
        log(QStringLiteral("无法建立文件夹 %1。").arg(dir));
        m_broker->Release(delivery.tag);
        return false;
    }
    // The description is read from a copy beside it before anything is
    // replaced, so that a message that is no package changes nothing.
    TPackageInfo info;
    TSignatureCheck check;
    {
        // The copy sits in the target folder and is deleted when probe leaves this block, before
        // the stored file is written.
        QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".queue-XXXXXX.rar")));
        if (!probe.open() || probe.write(body) != body.size() || !probe.flush()) {
            log(QStringLiteral("无法保存文件“%1”（%2）。").arg(name, probe.errorString()));
            m_broker->Release(delivery.tag);
            return false;
        }
        QString error;
        if (!TPackageHelper::ReadPackageInfo(probe.fileName(), info, &error)) {
            deadLetter(delivery, QStringLiteral("数据包说明无法读取：%1").arg(error));
            return true;
        }
        // The signature is checked on the copy too: a refused package
        // replaces nothing.
        try {
            const QSqlDatabase db = QSqlDatabase::database(m_databaseConnection, false);
            // The organization's link passwords from the database unpack the copy for the check.
            check = PackageTrust::CheckPackageFile(probe.fileName(), LinkPasswords::ForOrganization(db, info.OrgCode));
        } catch (const EVarnelError& e) {
            // Any EVarnelError from the check dead-letters the message rather than giving it back.
            deadLetter(delivery, QStringLiteral("数据包无法解开，无法核对其签名（%1），不予接收。").arg(e.message()));
            return true;
        }
    }
    const QSqlDatabase db = QSqlDatabase::database(m_databaseConnection, false);
    try {
        // The key is judged, a first receipt's pin made, the file stored and
        // the entry made in one transaction: a failure on the way leaves
        // neither the pin nor the entry (the message is given again).
        TTransaction transaction(db);
        // Returning on a refusal leaves the transaction uncommitted.
        const PackageTrust::TVerdict verdict = PackageTrust::JudgePackage(db, info, check);
        if (verdict.refused) {
            deadLetter(delivery, verdict.reason);
            return true;
        }
        // Given again after the receiver ended between storing and
        // acknowledging: it is there already, and perhaps imported since.
        if (delivery.redelivered && sameBytes(path, body) && PackageEntry::Listed(db, info)) {
            // Skipped only when all three hold: re-entering a listed package would set its row
            // back to not imported, undoing an import made since the first delivery.
            log(QStringLiteral("已接收过 %1，不再重复登记。").arg(path));
            m_broker->Acknowledge(delivery.tag);
            return true;
        }
        // QSaveFile replaces path only when committed, so a failed write leaves an earlier file of
        // this name as it was.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !CommitSaveFile(file)) {
            log(QStringLiteral("无法保存文件“%1”（%2）。").arg(name, file.errorString()));
            m_broker->Release(delivery.tag);
            return false;
        }
        log(QStringLiteral("已从消息队列接收 %1（%2 字节）。").arg(path).arg(body.size()));
        // Entered after the file is stored and committed after both; a failure in between releases
        // the message, whose redelivery writes the same bytes again.
        PackageEntry::Enter(db, info, m_log, verdict.fingerprint, verdict.state);
        transaction.commit();
        if (verdict.state == PackageTrust::FirstReceipt)
            log(EscapeControls(QStringLiteral("党组织“%1”（%2）的数据包首次签名，已确认其签名密钥：%3。")
                                   .arg(info.OrgName, info.OrgCode, verdict.fingerprint)));
    } catch (const EQueueError&) {
        // Broker errors go to tick as they are; database errors release the message and return
        // false.
        throw;
    } catch (const EVarnelError& e) {
        log(QStringLiteral("数据包“%1”登记失败：%2").arg(name, e.message()));
        m_broker->Release(delivery.tag);
        return false;
    }
    // _Exit skips destructors and Qt cleanup, so the delivery is left unacknowledged, as after a
    // crash.
    if (qEnvironmentVariableIsSet(QueueIntake::kStopBeforeAckVariable))
        std::_Exit(3);
    m_broker->Acknowledge(delivery.tag);
    return true;
}
