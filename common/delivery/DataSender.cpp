/*
 * Sends a named file or stream to a receiving service over one TCP connection, which is opened
 * lazily and reused by later sends. Each send follows a fixed round: the kind line, an ok, the
 * name, an ok, a 4-byte little-endian size, the bytes in blocks, then a final ok whose wait grows
 * with the size. Any timeout, broken write or garbled answer drops the connection through fail
 * before throwing ETransferError, so the next send reconnects. A refusal of the name or of the
 * save keeps the connection open.
 */
#include "common/delivery/DataSender.h"

#include "common/delivery/ExchangeProtocol.h"
#include "common/delivery/TransferError.h"

#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QtEndian>

namespace {
// The stream carries the same bytes whatever the block size; larger blocks
// spare a wait per kilobyte.
constexpr qint64 kBlock = 64 * 1024;
} // namespace

TDataSender::TDataSender(QString host, quint16 port, int timeoutMs)
    : m_host(std::move(host)), m_port(port), m_timeoutMs(timeoutMs)
{ }

TDataSender::~TDataSender() = default;

bool TDataSender::isConnected() const { return m_socket && m_socket->state() == QAbstractSocket::ConnectedState; }

void TDataSender::connectToReceiver()
{
    // An existing live connection is reused across sends.
    if (isConnected())
        return;
    m_socket = std::make_unique<QTcpSocket>();
    m_socket->connectToHost(m_host, m_port);
    if (!m_socket->waitForConnected(m_timeoutMs)) {
        const QString reason = m_socket->errorString();
        // Dropping the socket lets the next call start over.
        m_socket.reset();
        throw ETransferError(QStringLiteral("无法连接数据接收服务 %1:%2（%3）。").arg(m_host).arg(m_port).arg(reason));
    }
}

void TDataSender::disconnectFromReceiver()
{
    if (m_socket) {
        m_socket->disconnectFromHost();
        // Waits at most a second, and only when the close did not complete at once.
        if (m_socket->state() != QAbstractSocket::UnconnectedState)
            m_socket->waitForDisconnected(1000);
        m_socket.reset();
    }
}

void TDataSender::fail(const QString& message)
{
    disconnectFromReceiver();
    throw ETransferError(message);
}

int TDataSender::finalAnswerTimeoutMs(qint64 size) const
{
    // The base timeout plus m_finalWaitPerMiB for each started MiB, rounded up. With 30000 ms, 500
    // per MiB and 3 MiB plus one byte, this gives 30000 + 1501 = 31501, capped at the int maximum.
    const qint64 ms = qint64(m_timeoutMs) + (size * m_finalWaitPerMiB + (1 << 20) - 1) / (1 << 20);
    return int(qMin<qint64>(ms, std::numeric_limits<int>::max()));
}

void TDataSender::expectOk(const QString& step, bool closed, int timeoutMs)
{
    QString line;
    // A negative timeoutMs selects the connection's ordinary timeout.
    const Exchange::ReadResult r = Exchange::ReadLine(*m_socket, timeoutMs < 0 ? m_timeoutMs : timeoutMs, &line);
    if (r == Exchange::ReadResult::Ok && line == Exchange::kOk)
        return;
    if (r == Exchange::ReadResult::Ok && line.startsWith(Exchange::kRefusalPrefix)) {
        const QString message =
            QStringLiteral("数据接收服务%1：%2").arg(step, line.mid(Exchange::kRefusalPrefix.size()));
        if (closed)
            fail(message);
        throw ETransferError(message);
    }
    if (r == Exchange::ReadResult::TimedOut)
        fail(QStringLiteral("connect error! 数据接收服务在%1时没有应答（可能正忙），请稍后重试。").arg(step));
    fail(QStringLiteral("connect error! 数据接收服务在%1时断开了连接或应答有误。").arg(step));
}

void TDataSender::sendFile(const QString& path, const QString& kindLine)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ETransferError(QStringLiteral("无法打开要发送的文件 %1（%2）。").arg(path, file.errorString()));
    sendData(QFileInfo(path).fileName(), file, file.size(), kindLine);
}

void TDataSender::sendData(const QString& name, QIODevice& data, qint64 size, const QString& kindLine)
{
    // The size has to fit the signed 32-bit header written below.
    if (size < 0 || size > std::numeric_limits<qint32>::max())
        throw ETransferError(QStringLiteral("文件“%1”过大，无法发送（最大 2 GB）。").arg(name));
    connectToReceiver();
    // The round's "ok" is sent by the receiver before it reads the kind; a
    // refusal in its place means it does not serve this connection at all.
    if (!Exchange::WriteAll(*m_socket, Exchange::EncodeLine(kindLine), m_timeoutMs))
        fail(QStringLiteral("connect error! 发送失败：%1").arg(m_socket->errorString()));
    expectOk(QStringLiteral("开始接收"), true);
    if (!Exchange::WriteAll(*m_socket, Exchange::EncodeLine(name), m_timeoutMs))
        fail(QStringLiteral("connect error! 发送失败：%1").arg(m_socket->errorString()));
    expectOk(QStringLiteral("接收文件名“%1”").arg(name));

    QByteArray header(4, '\0');
    qToLittleEndian<qint32>(qint32(size), header.data());
    if (!Exchange::WriteAll(*m_socket, header, m_timeoutMs))
        fail(QStringLiteral("connect error! 发送失败：%1").arg(m_socket->errorString()));
    qint64 sent = 0;
    QByteArray block;
    while (sent < size) {
        block = data.read(qMin(kBlock, size - sent));
        // An empty read before size bytes have been sent means the source ended early or failed.
        if (block.isEmpty())
            fail(QStringLiteral("读取要发送的文件“%1”失败。").arg(name));
        if (!Exchange::WriteAll(*m_socket, block, m_timeoutMs))
            fail(QStringLiteral("connect error! 发送失败：%1").arg(m_socket->errorString()));
        sent += block.size();
        // The progress callback, when set, gets the bytes sent so far and the total after each
        // block.
        if (progress)
            progress(sent, size);
    }
    expectOk(QStringLiteral("保存文件“%1”").arg(name), false, finalAnswerTimeoutMs(size));
}
