#include "receiver/ReceiveSession.h"

#include "common/delivery/ExchangeProtocol.h"
#include "common/errors/VarnelError.h"
#include "common/package/PackageHelper.h"
#include "common/system/FileReplacement.h"
#include "receiver/LogText.h"
#include "receiver/PackageEntry.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QSaveFile>
#include <QTcpSocket>
#include <QThread>
#include <QtEndian>

using Exchange::ReadResult;

namespace {

// Takes a place among the files received at once, and gives it back
// however the reception ends.
class TSlot {
public:
    explicit TSlot(TReceiveContext& c) : m_context(c) { }
    ~TSlot()
    {
        if (m_taken)
            --m_context.receiving;
    }
    bool tryTake()
    {
        int now = m_context.receiving.load();
        while (now < qMax(1, m_context.receiveSlots))
            if (m_context.receiving.compare_exchange_weak(now, now + 1))
                return m_taken = true;
        return false;
    }

private:
    TReceiveContext& m_context;
    bool m_taken = false;
};

bool slotFree(const TReceiveContext& c) { return c.receiving.load() < qMax(1, c.receiveSlots); }

constexpr int kWriteTimeoutMs = 10000;
constexpr qint64 kChunk = 64 * 1024;
constexpr int kProgressEveryMs = 200;
constexpr int kBusyPollMs = 20;

} // namespace

TReceiveSession::TReceiveSession(QTcpSocket& socket, TReceiveContext& context) : m_socket(socket), m_context(context)
{
    m_peer = QStringLiteral("%1:%2").arg(socket.peerAddress().toString()).arg(socket.peerPort());
    m_control = std::make_shared<TSessionControl>();
    QMutexLocker lock(&m_context.sessionsLock);
    m_context.sessions << m_control;
}

TReceiveSession::~TReceiveSession()
{
    QMutexLocker lock(&m_context.sessionsLock);
    m_context.sessions.removeOne(m_control);
}

void TReceiveSession::log(const QString& text) const
{
    if (m_context.log)
        m_context.log(m_peer + QStringLiteral(" ") + EscapeControls(text));
}

bool TReceiveSession::send(const QString& line)
{
    return Exchange::WriteAll(m_socket, Exchange::EncodeLine(line), kWriteTimeoutMs);
}

void TReceiveSession::run()
{
    while (!m_context.stopping && !m_control->abort && m_socket.state() == QAbstractSocket::ConnectedState) {
        if (serveRound() == Round::Stop)
            break;
    }
    m_socket.disconnectFromHost();
    if (m_socket.state() != QAbstractSocket::UnconnectedState)
        m_socket.waitForDisconnected(1000);
}

TReceiveSession::Round TReceiveSession::refuse(const QString& reason)
{
    log(QStringLiteral("拒绝：") + reason);
    return send(Exchange::kRefusalPrefix + EscapeControls(reason)) ? Round::Continue : Round::Stop;
}

TReceiveSession::Round TReceiveSession::serveRound()
{
    // While as many files as may be received at once are being received,
    // this connection waits before its round begins, at most slotWaitMs. It
    // waits on its socket, so a peer that goes away ends the connection
    // meanwhile; a peer may have sent its kind line, no more.
    if (!slotFree(m_context)) {
        if (m_slotWait.isForever())
            m_slotWait.setRemainingTime(m_context.slotWaitMs);
        if (m_slotWait.hasExpired()) {
            refuse(QStringLiteral("正在接收其他文件，请稍后重试。"));
            return Round::Stop;
        }
        m_socket.waitForReadyRead(kBusyPollMs);
        if (m_socket.bytesAvailable() > Exchange::kMaxLineBytes + 2) {
            log(QStringLiteral("收到过长的一行，已断开。"));
            return Round::Stop;
        }
        return Round::Continue;
    }
    m_slotWait = QDeadlineTimer(QDeadlineTimer::Forever);
    if (!send(Exchange::kOk))
        return Round::Stop;

    QString kind;
    QString name;
    const auto* abort = &m_context.stopping;
    // Silent until its kind line, the connection is idle: closed after
    // idleTimeoutMs, and it may give its place to a newcomer.
    m_control->idleSinceMs = QDeadlineTimer::current().deadline();
    const ReadResult first = Exchange::ReadLine(m_socket, m_context.idleTimeoutMs, &kind, &m_control->abort);
    m_control->idleSinceMs = -1;
    if (first == ReadResult::TimedOut)
        log(QStringLiteral("连接空闲超过 %1 秒，已断开。").arg(m_context.idleTimeoutMs / 1000.0));
    else if (first == ReadResult::TooLong)
        log(QStringLiteral("收到过长的一行，已断开。"));
    else if (first == ReadResult::Closed && m_control->abort && !m_context.stopping) {
        log(QStringLiteral("空闲连接让位给新的连接，已断开。"));
        send(Exchange::kRefusalPrefix + QStringLiteral("连接空闲，已让位给其他发送方。"));
    }
    if (first != ReadResult::Ok)
        return Round::Stop;
    {
        const ReadResult r = Exchange::ReadLine(m_socket, m_context.stallTimeoutMs, &name, abort);
        if (r == ReadResult::TimedOut)
            log(QStringLiteral("连接长时间无数据，已断开。"));
        else if (r == ReadResult::TooLong)
            log(QStringLiteral("收到过长的一行，已断开。"));
        if (r != ReadResult::Ok)
            return Round::Stop;
    }
    if (name.isEmpty())
        return Round::Continue; // an empty name ends the round without an answer

    const QString folder = Exchange::KindFolder(kind);
    if (folder.isEmpty())
        return refuse(QStringLiteral("不接受的接收类型“%1”。").arg(kind.left(50)));
    const QString problem = PackageEntry::NameProblem(name);
    if (!problem.isEmpty())
        return refuse(problem);
    if (!send(Exchange::kOk))
        return Round::Stop;

    char sizeBytes[4];
    if (Exchange::ReadExactly(m_socket, 4, m_context.stallTimeoutMs, sizeBytes, abort) != ReadResult::Ok)
        return Round::Stop;
    const qint32 size = qFromLittleEndian<qint32>(sizeBytes);
    if (size < 0) {
        // The bytes that follow cannot be told apart from the next round.
        log(QStringLiteral("文件长度字段无效（%1），已断开。").arg(size));
        return Round::Stop;
    }
    // The file's bytes, whether kept or not, must all be there by this time.
    const qint64 allowedMs =
        m_context.stallTimeoutMs + qint64(size) * 1000 / qMax<qint64>(1, m_context.minTransferRate);
    const QDeadlineTimer deadline(allowedMs);
    const QString tooLarge = PackageEntry::SizeProblem(name, size, m_context.maxFileSize);
    if (!tooLarge.isEmpty()) {
        if (Exchange::ReadExactly(m_socket, size, m_context.stallTimeoutMs, nullptr, abort, deadline) != ReadResult::Ok)
            return Round::Stop;
        return refuse(tooLarge);
    }
    return receiveFile(folder, name, size, deadline);
}

TReceiveSession::Round TReceiveSession::receiveFile(const QString& folder, const QString& name, qint64 size,
                                                    const QDeadlineTimer& deadline)
{
    const auto* abort = &m_context.stopping;
    // Another connection may have taken the last place since this one's
    // "ok": wait for one, as long as a round may wait.
    TSlot slot(m_context);
    const QDeadlineTimer slotWait(m_context.slotWaitMs);
    while (!slot.tryTake()) {
        if (slotWait.hasExpired() || m_context.stopping) {
            log(QStringLiteral("正在接收其他文件，文件“%1”未能接收，已断开。").arg(name));
            return Round::Stop;
        }
        QThread::msleep(kBusyPollMs);
    }
    const QString dir = QDir(m_context.storeRoot).filePath(folder);
    const QString path = QDir(dir).filePath(name);
    // A package is kept under a name of its own until its signature is
    // judged: a refused one never takes the place of a stored file.
    const bool package = name.endsWith(QLatin1String(".rar"));
    const QString written = package ? path + QStringLiteral(".receiving") : path;
    // Written under a temporary name; the stored file appears only complete.
    QSaveFile file(written);
    if (!QDir().mkpath(dir) || !file.open(QIODevice::WriteOnly)) {
        const QString reason = file.errorString();
        if (Exchange::ReadExactly(m_socket, size, m_context.stallTimeoutMs, nullptr, abort, deadline) != ReadResult::Ok)
            return Round::Stop;
        return refuse(QStringLiteral("无法保存文件“%1”（%2）。").arg(name, reason));
    }

    QByteArray buffer(kChunk, Qt::Uninitialized);
    qint64 received = 0;
    QDeadlineTimer nextProgress(0);
    while (received < size) {
        const qint64 want = qMin(kChunk, size - received);
        const ReadResult r =
            Exchange::ReadExactly(m_socket, want, m_context.stallTimeoutMs, buffer.data(), abort, deadline);
        if (r != ReadResult::Ok) {
            file.cancelWriting();
            if (deadline.hasExpired())
                log(QStringLiteral("接收文件“%1”超过时限（%2/%3 字节，低于每秒 %4 字节），已断开，文件未保存。")
                        .arg(name)
                        .arg(received)
                        .arg(size)
                        .arg(m_context.minTransferRate));
            else
                log(QStringLiteral("接收文件“%1”时连接中断（%2/%3 字节），文件未保存。")
                        .arg(name)
                        .arg(received)
                        .arg(size));
            return Round::Stop;
        }
        if (file.write(buffer.constData(), want) != want) {
            const QString reason = file.errorString();
            file.cancelWriting();
            if (Exchange::ReadExactly(m_socket, size - received - want, m_context.stallTimeoutMs, nullptr, abort,
                                      deadline)
                != ReadResult::Ok)
                return Round::Stop;
            return refuse(QStringLiteral("无法保存文件“%1”（%2）。").arg(name, reason));
        }
        received += want;
        if (m_context.showProgress && (nextProgress.hasExpired() || received == size)) {
            m_context.showProgress(QStringLiteral("%1/%2").arg(received).arg(size));
            nextProgress.setRemainingTime(kProgressEveryMs);
        }
    }
    if (size == 0 && m_context.showProgress)
        m_context.showProgress(QStringLiteral("0/0"));
    if (!CommitSaveFile(file))
        return refuse(QStringLiteral("无法保存文件“%1”（%2）。").arg(name, file.errorString()));

    // Packages (exactly ".rar") are judged by their signature and entered
    // in the received list before the sender is told they arrived.
    if (package) {
        TPackageInfo info;
        QString error;
        TEntryOutcome outcome;
        if (!TPackageHelper::ReadPackageInfo(written, info, &error))
            log(QStringLiteral("“%1”的数据包说明无法读取，未登记：%2").arg(name, error));
        else if (m_context.enterPackage)
            outcome = m_context.enterPackage(written, info);
        if (!outcome.refusal.isEmpty()) {
            QFile::remove(written);
            return refuse(QStringLiteral("数据包“%1”：%2").arg(name, outcome.refusal));
        }
        try {
            ReplaceFile(written, path);
        } catch (const EVarnelError& e) {
            QFile::remove(written);
            return refuse(QStringLiteral("无法保存文件“%1”（%2）。").arg(name, e.message()));
        }
        if (!outcome.error.isEmpty())
            log(QStringLiteral("数据包“%1”登记失败：%2").arg(name, outcome.error));
    }
    log(QStringLiteral("已接收 %1（%2 字节）。").arg(path).arg(size));
    if (!send(Exchange::kOk))
        return Round::Stop;
    return Round::Continue;
}
