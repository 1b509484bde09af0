/*
 * A client for an AMQP message broker and its HTTP management interface. Connect opens a plain or
 * TLS socket, logs in and opens a single channel in publisher-confirm mode. Every later call
 * reaches the connection through conn(), which throws when none is held. Replies pass through
 * checkReply, which on failure either drops the connection or reopens the channel before throwing
 * EQueueError. Put publishes persistent, mandatory messages and waits for the confirm, while
 * fetch, Get and Take read one message at a time with manual acknowledgement. Forwarding queues
 * are stored as shovel parameters, which management() creates, reads and deletes using the same
 * login and TLS settings.
 */
#include "common/queue/AmqpBroker.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslKey>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <amqp.h>
#include <amqp_ssl_socket.h>
#include <amqp_tcp_socket.h>

namespace {

// All queue work uses this one channel; channel 0 belongs to the connection itself.
constexpr amqp_channel_t kChannel = 1;
// Bounds only the socket open. kReplySeconds bounds each RPC reply and each wait for a publish
// confirm, and, in milliseconds, each HTTP transfer.
constexpr int kConnectSeconds = 5;
constexpr int kReplySeconds = 30;
const char kFileNameHeader[] = "file_name";

// The result points into b without copying, so b must outlive every use of it.
amqp_bytes_t bytesOf(const QByteArray& b)
{
    amqp_bytes_t r;
    r.len = size_t(b.size());
    r.bytes = const_cast<char*>(b.constData());
    return r;
}

// Only the two close methods carry a reply code and text; for any other reply the code is 0 and
// the text is empty.
QString serverText(const amqp_rpc_reply_t& r, int* code)
{
    *code = 0;
    if (r.reply.id == AMQP_CONNECTION_CLOSE_METHOD) {
        const auto* m = static_cast<const amqp_connection_close_t*>(r.reply.decoded);
        *code = m->reply_code;
        return QString::fromUtf8(static_cast<const char*>(m->reply_text.bytes), int(m->reply_text.len));
    }
    if (r.reply.id == AMQP_CHANNEL_CLOSE_METHOD) {
        const auto* m = static_cast<const amqp_channel_close_t*>(r.reply.decoded);
        *code = m->reply_code;
        return QString::fromUtf8(static_cast<const char*>(m->reply_text.bytes), int(m->reply_text.len));
    }
    return {};
}

// "host" or "host:port" with a host of letters, digits, "." and "-".
bool splitAddress(const QString& address, QString* host, int* port)
{
    // The host must begin with a letter or digit and is at most 253 characters; the port has 1 to
    // 5 digits. For example, "node-2:5672" gives host "node-2" and port 5672. "node-2:0" and
    // "node-2:70000" match the pattern but fail the range check.
    static const QRegularExpression re(QStringLiteral("^([A-Za-z0-9](?:[A-Za-z0-9.-]{0,252}))(?::(\\d{1,5}))?$"));
    const auto m = re.match(address.trimmed());
    if (!m.hasMatch())
        return false;
    *host = m.captured(1);
    *port = m.captured(2).isEmpty() ? -1 : m.captured(2).toInt();
    // Without a port, *port is -1 and the address is accepted.
    return *port == -1 || (*port > 0 && *port < 65536);
}

QString shovelPath(const QString& vhost, const QString& queue)
{
    // The vhost and queue are percent-encoded so each stays one path segment; the vhost "/"
    // becomes "%2F".
    return QStringLiteral("/api/parameters/shovel/%1/%2")
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(vhost)), QString::fromLatin1(QUrl::toPercentEncoding(queue)));
}

// A file the TLS settings name must be there and readable.
void requireReadable(const QString& path, const QString& what)
{
    // The file is opened only to prove it can be read, and it closes when it goes out of scope.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EQueueError(
            QStringLiteral("%1 %2 无法读取（%3），未连接消息服务器。").arg(what, path, file.errorString()));
}

void checkTlsFiles(const TBrokerTls& tls)
{
    // A CA file is mandatory under TLS; the client certificate and key are optional, but they must
    // be given together.
    if (tls.caFile.isEmpty())
        throw EQueueError(
            QStringLiteral("已设置加密连接消息服务器（Tls），但没有给出 CA 证书文件（TlsCaFile），未连接。"));
    requireReadable(tls.caFile, QStringLiteral("CA 证书文件"));
    if (tls.certFile.isEmpty() != tls.keyFile.isEmpty())
        throw EQueueError(
            QStringLiteral("客户端证书（TlsCertFile）与其私钥（TlsKeyFile）须同时给出，未连接消息服务器。"));
    if (!tls.certFile.isEmpty()) {
        requireReadable(tls.certFile, QStringLiteral("客户端证书文件"));
        requireReadable(tls.keyFile, QStringLiteral("客户端私钥文件"));
    }
}

// The reason a TLS connection was not made, for the refusal's message.
QString tlsFailure(int status, const TBrokerSettings& settings)
{
    // These two statuses come from the library's peer and host-name checks; any other TLS status
    // gets the library's own text plus likely causes.
    switch (status) {
    case AMQP_STATUS_SSL_PEER_VERIFY_FAILED:
        return QStringLiteral("服务器的证书未通过验证：不是 CA 证书文件 %1 中的机构签发的，或已过期")
            .arg(settings.tls.caFile);
    case AMQP_STATUS_SSL_HOSTNAME_VERIFY_FAILED:
        return QStringLiteral("服务器的证书不是发给“%1”的（主机名不符）").arg(settings.host);
    default:
        return QStringLiteral("加密连接未能建立（%1；服务器的证书未通过验证，或该端口不提供 TLS）")
            .arg(QString::fromUtf8(amqp_error_string2(status)));
    }
}

} // namespace

TAmqpBroker::TAmqpBroker() = default;

// The destructor closes politely if still connected.
TAmqpBroker::~TAmqpBroker() { Disconnect(); }

amqp_connection_state_t_* TAmqpBroker::conn() const
{
    if (!m_conn)
        throw EQueueError(QStringLiteral("没有连接消息服务器。"));
    return m_conn;
}

void TAmqpBroker::Connect(const TBrokerSettings& settings)
{
    // Any earlier connection is closed first. m_settings is stored before the checks below, so
    // management() and forwardUri() later read the settings of the most recent Connect.
    Disconnect();
    m_settings = settings;
    const QString where = QStringLiteral("%1:%2").arg(settings.host).arg(settings.port);
    if (settings.tls.enabled)
        checkTlsFiles(settings.tls);
    amqp_connection_state_t c = amqp_new_connection();
    // The socket belongs to the connection c, so the amqp_destroy_connection on each failure path
    // frees it as well.
    amqp_socket_t* socket = settings.tls.enabled ? amqp_ssl_socket_new(c) : amqp_tcp_socket_new(c);
    if (!socket) {
        amqp_destroy_connection(c);
        throw EQueueError(QStringLiteral("无法建立到消息服务器 %1 的连接。").arg(where));
    }
    if (settings.tls.enabled) {
        const QByteArray ca = QFile::encodeName(settings.tls.caFile);
        if (amqp_ssl_socket_set_cacert(socket, ca.constData()) != AMQP_STATUS_OK) {
            amqp_destroy_connection(c);
            throw EQueueError(
                QStringLiteral("CA 证书文件 %1 不是 PEM 格式的证书，未连接消息服务器。").arg(settings.tls.caFile));
        }
        if (!settings.tls.certFile.isEmpty()) {
            const QByteArray cert = QFile::encodeName(settings.tls.certFile);
            const QByteArray key = QFile::encodeName(settings.tls.keyFile);
            if (amqp_ssl_socket_set_key(socket, cert.constData(), key.constData()) != AMQP_STATUS_OK) {
                amqp_destroy_connection(c);
                throw EQueueError(QStringLiteral("客户端证书 %1 或其私钥 %2 无法使用（PEM 格式，私钥不能加密码），"
                                                 "未连接消息服务器。")
                                      .arg(settings.tls.certFile, settings.tls.keyFile));
            }
        }
        // The peer certificate is always verified against the given CA; the host-name check is
        // optional.
        amqp_ssl_socket_set_verify_peer(socket, 1);
        amqp_ssl_socket_set_verify_hostname(socket, settings.tls.verifyHostName ? 1 : 0);
    }
    timeval timeout{kConnectSeconds, 0};
    const QByteArray host = settings.host.toUtf8();
    const int rc = amqp_socket_open_noblock(socket, host.constData(), settings.port, &timeout);
    if (rc != AMQP_STATUS_OK) {
        amqp_destroy_connection(c);
        // The library's TLS failures occupy a range of negative statuses from
        // AMQP_STATUS_SSL_ERROR down to just above _AMQP_STATUS_SSL_NEXT_VALUE; those get the
        // specific TLS wording, and every other status gets the generic one.
        if (settings.tls.enabled && rc <= AMQP_STATUS_SSL_ERROR && rc > _AMQP_STATUS_SSL_NEXT_VALUE)
            throw EQueueError(QStringLiteral("拒绝连接消息服务器 %1：%2。").arg(where, tlsFailure(rc, settings)));
        throw EQueueError(
            QStringLiteral("无法连接消息服务器 %1（%2）。").arg(where, QString::fromUtf8(amqp_error_string2(rc))));
    }
    timeval rpc{kReplySeconds, 0};
    // The RPC timeout is set before login, so a login that hangs also stops after kReplySeconds.
    amqp_set_rpc_timeout(c, &rpc);
    const QByteArray vhost = settings.virtualHost.toUtf8();
    const QByteArray user = settings.account.toUtf8();
    const QByteArray password = settings.password.toUtf8();
    // Arguments: channel_max 1, frame_max 131072 bytes, heartbeat 0 (no heartbeats), and PLAIN
    // SASL with the account and password.
    const amqp_rpc_reply_t r =
        amqp_login(c, vhost.constData(), 1, 131072, 0, AMQP_SASL_METHOD_PLAIN, user.constData(), password.constData());
    if (r.reply_type != AMQP_RESPONSE_NORMAL) {
        amqp_destroy_connection(c);
        throw EQueueError(QStringLiteral("无法登录消息服务器 %1：账号“%2”或其密码不对，或没有使用虚拟主机“%3”的权限。")
                              .arg(where, settings.account, settings.virtualHost));
    }
    // m_conn is set only after a successful login, so a Connect that fails leaves the object
    // disconnected.
    m_conn = c;
    openChannel();
}

void TAmqpBroker::openChannel()
{
    // After channel.open, confirm.select makes the broker ack or nack every publish on this
    // channel, which Put waits for.
    amqp_channel_open(conn(), kChannel);
    amqp_rpc_reply_t r = amqp_get_rpc_reply(m_conn);
    checkReply(&r, QStringLiteral("打开消息通道"));
    amqp_confirm_select(m_conn, kChannel);
    r = amqp_get_rpc_reply(m_conn);
    checkReply(&r, QStringLiteral("打开消息通道"));
    // Set only when both replies were normal; Disconnect and checkReply use it to decide whether a
    // channel close is needed.
    m_channelOpen = true;
}

// Frees the state without any close handshake. It is used when the link is broken or the server
// has already closed it; conn() throws afterwards.
void TAmqpBroker::dropConnection()
{
    if (m_conn)
        amqp_destroy_connection(m_conn);
    m_conn = nullptr;
    m_channelOpen = false;
}

void TAmqpBroker::Disconnect()
{
    if (!m_conn)
        return;
    // The channel is closed before the connection, each with a success code; results are ignored
    // and the state is freed regardless.
    if (m_channelOpen)
        amqp_channel_close(m_conn, kChannel, AMQP_REPLY_SUCCESS);
    amqp_connection_close(m_conn, AMQP_REPLY_SUCCESS);
    dropConnection();
}

void TAmqpBroker::checkReply(const void* replyPtr, const QString& what)
{
    // The reply arrives as an untyped pointer and is read as amqp_rpc_reply_t, so callers must
    // pass the address of one.
    const auto& r = *static_cast<const amqp_rpc_reply_t*>(replyPtr);
    switch (r.reply_type) {
    case AMQP_RESPONSE_NORMAL: return;
    case AMQP_RESPONSE_NONE:
        dropConnection();
        throw EQueueError(QStringLiteral("%1失败：消息服务器没有回答。").arg(what));
    case AMQP_RESPONSE_LIBRARY_EXCEPTION:
        dropConnection();
        throw EQueueError(QStringLiteral("%1失败：与消息服务器的连接中断（%2）。")
                              .arg(what, QString::fromUtf8(amqp_error_string2(r.library_error))));
    case AMQP_RESPONSE_SERVER_EXCEPTION: {
        int code = 0;
        const QString text = serverText(r, &code);
        // A channel close leaves the connection usable, so the close is acknowledged and a fresh
        // channel is opened for later calls. A failure while reopening is swallowed, so the error
        // thrown is the original one.
        if (r.reply.id == AMQP_CHANNEL_CLOSE_METHOD) {
            amqp_channel_close_ok_t ok{};
            amqp_send_method(m_conn, kChannel, AMQP_CHANNEL_CLOSE_OK_METHOD, &ok);
            m_channelOpen = false;
            try {
                openChannel();
            } catch (const EQueueError&) { }
        } else {
            // A connection close is acknowledged on channel 0 before the state is freed.
            amqp_connection_close_ok_t ok{};
            amqp_send_method(m_conn, 0, AMQP_CONNECTION_CLOSE_OK_METHOD, &ok);
            dropConnection();
        }
        // Reply code 404 gets a fixed message, for example a purge or delete of a queue that does
        // not exist.
        if (code == AMQP_NOT_FOUND)
            throw EQueueError(QStringLiteral("%1失败：消息队列不存在。").arg(what));
        throw EQueueError(QStringLiteral("%1失败：%2").arg(what, text));
    }
    }
}

void TAmqpBroker::DeclareQueue(const QString& queue)
{
    const QByteArray name = queue.toUtf8();
    // passive 0, durable 1, exclusive 0, auto-delete 0: the queue survives broker restarts.
    // Redeclaring a queue that exists with these attributes succeeds.
    amqp_queue_declare(conn(), kChannel, bytesOf(name), 0, 1, 0, 0, amqp_empty_table);
    const amqp_rpc_reply_t r = amqp_get_rpc_reply(m_conn);
    checkReply(&r, QStringLiteral("建立消息队列“%1”").arg(queue));
}

bool TAmqpBroker::QueueExists(const QString& queue)
{
    const QByteArray name = queue.toUtf8();
    // passive 1 only checks that the queue exists; when it is missing, the broker closes the
    // channel with 404.
    amqp_queue_declare(conn(), kChannel, bytesOf(name), 1, 0, 0, 0, amqp_empty_table);
    const amqp_rpc_reply_t r = amqp_get_rpc_reply(m_conn);
    int code = 0;
    // The code is read before checkReply, which reopens the channel or drops the connection.
    if (r.reply_type == AMQP_RESPONSE_SERVER_EXCEPTION)
        serverText(r, &code);
    try {
        checkReply(&r, QStringLiteral("查找消息队列“%1”").arg(queue));
    } catch (const EQueueError&) {
        // Only "not found" means the queue is missing; anything else is a failure.
        if (m_conn && code == AMQP_NOT_FOUND && r.reply.id == AMQP_CHANNEL_CLOSE_METHOD)
            return false;
        throw;
    }
    return true;
}

void TAmqpBroker::RemoveQueue(const QString& queue)
{
    const QByteArray name = queue.toUtf8();
    // if_unused 0 and if_empty 0: the queue is deleted even when it has consumers or messages.
    amqp_queue_delete(conn(), kChannel, bytesOf(name), 0, 0);
    const amqp_rpc_reply_t r = amqp_get_rpc_reply(m_conn);
    checkReply(&r, QStringLiteral("删除消息队列“%1”").arg(queue));
}

void TAmqpBroker::Purge(const QString& queue)
{
    const QByteArray name = queue.toUtf8();
    amqp_queue_purge(conn(), kChannel, bytesOf(name));
    const amqp_rpc_reply_t r = amqp_get_rpc_reply(m_conn);
    checkReply(&r, QStringLiteral("清空消息队列“%1”").arg(queue));
}

void TAmqpBroker::Put(const QString& queue, const QByteArray& body, const QString& fileName)
{
    const QString what = QStringLiteral("向消息队列“%1”发送").arg(queue);
    const QByteArray name = queue.toUtf8();
    const QByteArray file = fileName.toUtf8();
    amqp_basic_properties_t props{};
    // Delivery mode 2 makes the message persistent. Without a file name the body is sent as
    // text/plain; with one it is sent as octet-stream and carries the file_name header.
    props._flags = AMQP_BASIC_DELIVERY_MODE_FLAG | AMQP_BASIC_CONTENT_TYPE_FLAG;
    props.delivery_mode = 2;
    props.content_type = amqp_cstring_bytes(fileName.isEmpty() ? "text/plain" : "application/octet-stream");
    // entry lives on the stack and props.headers points at it; it stays alive until
    // amqp_basic_publish below has returned.
    amqp_table_entry_t entry{};
    if (!fileName.isEmpty()) {
        entry.key = amqp_cstring_bytes(kFileNameHeader);
        entry.value.kind = AMQP_FIELD_KIND_UTF8;
        entry.value.value.bytes = bytesOf(file);
        props.headers.num_entries = 1;
        props.headers.entries = &entry;
        props._flags |= AMQP_BASIC_HEADERS_FLAG;
    }
    // The empty exchange name is the default exchange, and the routing key is the queue name, so
    // the message goes to that queue only. mandatory 1 makes the broker return it when no queue
    // takes it.
    const int rc = amqp_basic_publish(conn(), kChannel, amqp_empty_bytes, bytesOf(name), 1, 0, &props, bytesOf(body));
    if (rc != AMQP_STATUS_OK) {
        // A failed publish means the socket failed, so the connection is dropped.
        dropConnection();
        throw EQueueError(QStringLiteral("%1失败：与消息服务器的连接中断（%2）。")
                              .arg(what, QString::fromUtf8(amqp_error_string2(rc))));
    }
    // The broker returns a message no queue takes, then confirms it.
    bool returned = false;
    // Frames are read until an ack, nack or close arrives; frames that are not methods are
    // skipped.
    for (;;) {
        amqp_frame_t frame;
        timeval timeout{kReplySeconds, 0};
        const int wait = amqp_simple_wait_frame_noblock(m_conn, &frame, &timeout);
        if (wait != AMQP_STATUS_OK) {
            dropConnection();
            throw EQueueError(QStringLiteral("%1失败：消息服务器没有确认收到（%2）。")
                                  .arg(what, QString::fromUtf8(amqp_error_string2(wait))));
        }
        if (frame.frame_type != AMQP_FRAME_METHOD)
            continue;
        switch (frame.payload.method.id) {
        case AMQP_BASIC_RETURN_METHOD: {
            // A basic.return comes before the ack for a message no queue took. Its content is read
            // and discarded, and the flag turns the following ack into a failure.
            returned = true;
            amqp_message_t message;
            const amqp_rpc_reply_t r = amqp_read_message(m_conn, frame.channel, &message, 0);
            if (r.reply_type == AMQP_RESPONSE_NORMAL)
                amqp_destroy_message(&message);
            break;
        }
        case AMQP_BASIC_ACK_METHOD:
            // Buffers the library kept for the frames read are released before returning.
            amqp_maybe_release_buffers(m_conn);
            if (returned)
                throw EQueueError(QStringLiteral("%1失败：消息队列不存在。").arg(what));
            return;
        // The broker refused the message; the channel stays open.
        case AMQP_BASIC_NACK_METHOD: throw EQueueError(QStringLiteral("%1失败：消息服务器拒收。").arg(what));
        case AMQP_CHANNEL_CLOSE_METHOD:
        case AMQP_CONNECTION_CLOSE_METHOD: {
            amqp_rpc_reply_t r{};
            r.reply_type = AMQP_RESPONSE_SERVER_EXCEPTION;
            r.reply = frame.payload.method;
            // checkReply acknowledges the close, reopens the channel or drops the connection, and
            // throws the server's message.
            checkReply(&r, what);
            throw EQueueError(QStringLiteral("%1失败。").arg(what));
        }
        default: break;
        }
    }
}

std::optional<TBrokerDelivery> TAmqpBroker::fetch(const QString& queue, const QString& what)
{
    const QByteArray name = queue.toUtf8();
    // no_ack 0: the message stays unacknowledged until Acknowledge or Release is called with its
    // tag.
    amqp_rpc_reply_t r = amqp_basic_get(conn(), kChannel, bytesOf(name), 0);
    checkReply(&r, what);
    // An empty queue is answered by basic.get-empty, which is a normal reply, and gives nullopt.
    if (r.reply.id == AMQP_BASIC_GET_EMPTY_METHOD)
        return std::nullopt;
    const auto* ok = static_cast<const amqp_basic_get_ok_t*>(r.reply.decoded);
    TBrokerDelivery out;
    out.tag = ok->delivery_tag;
    out.redelivered = ok->redelivered != 0;
    amqp_message_t message;
    r = amqp_read_message(m_conn, kChannel, &message, 0);
    checkReply(&r, what);
    // The body is copied out before the message is destroyed below.
    out.message.body = QByteArray(static_cast<const char*>(message.body.bytes), qsizetype(message.body.len));
    if (message.properties._flags & AMQP_BASIC_HEADERS_FLAG) {
        const amqp_table_t& h = message.properties.headers;
        for (int i = 0; i < h.num_entries; ++i) {
            const amqp_table_entry_t& e = h.entries[i];
            // Only the file_name header of a string or byte kind is taken; if it appears more than
            // once, the last one wins.
            if (QByteArray(static_cast<const char*>(e.key.bytes), int(e.key.len)) == kFileNameHeader
                && (e.value.kind == AMQP_FIELD_KIND_UTF8 || e.value.kind == AMQP_FIELD_KIND_BYTES))
                out.message.fileName = QString::fromUtf8(static_cast<const char*>(e.value.value.bytes.bytes),
                                                         int(e.value.value.bytes.len));
        }
    }
    amqp_destroy_message(&message);
    amqp_maybe_release_buffers(m_conn);
    return out;
}

std::optional<TBrokerMessage> TAmqpBroker::Get(const QString& queue, qsizetype maxSize)
{
    const QString what = QStringLiteral("读取消息队列“%1”").arg(queue);
    std::optional<TBrokerDelivery> d = fetch(queue, what);
    if (!d)
        return std::nullopt;
    const qsizetype size = d->message.body.size();
    // A message that is too large is released and requeued, so it stays in the queue. For example,
    // with maxSize 1024 a 2000-byte body throws and reports both sizes. Otherwise the message is
    // acknowledged before it is returned.
    if (size > maxSize) {
        Release(d->tag);
        throw EQueueError(QStringLiteral("%1失败：消息有 %2 字节，超过上限 %3 字节；它留在队列中。")
                              .arg(what)
                              .arg(size)
                              .arg(maxSize));
    }
    Acknowledge(d->tag);
    return std::move(d->message);
}

std::optional<TBrokerDelivery> TAmqpBroker::Take(const QString& queue)
{
    // Unlike Get, Take leaves acknowledgement to the caller, who passes the tag to Acknowledge or
    // Release.
    return fetch(queue, QStringLiteral("读取消息队列“%1”").arg(queue));
}

void TAmqpBroker::Acknowledge(quint64 tag)
{
    // multiple 0: only this one delivery is acknowledged.
    if (amqp_basic_ack(conn(), kChannel, tag, 0) != AMQP_STATUS_OK) {
        dropConnection();
        throw EQueueError(QStringLiteral("确认消息失败：与消息服务器的连接中断。"));
    }
}

void TAmqpBroker::Release(quint64 tag)
{
    // requeue 1 puts the message back in the queue instead of discarding it.
    if (amqp_basic_reject(conn(), kChannel, tag, 1) != AMQP_STATUS_OK) {
        dropConnection();
        throw EQueueError(QStringLiteral("退回消息失败：与消息服务器的连接中断。"));
    }
}

int TAmqpBroker::management(const QByteArray& verb, const QString& path, const QByteArray& body, QByteArray* answer)
{
    // Called only so that, with no AMQP connection, the call throws before any HTTP request is
    // made.
    conn();
    const TBrokerTls& tls = m_settings.tls;
    QUrl url;
    url.setScheme(tls.enabled ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(m_settings.host);
    url.setPort(m_settings.managementPort);
    // StrictMode keeps the percent-encoded vhost and queue exactly as given.
    url.setPath(path, QUrl::StrictMode);
    QNetworkRequest request(url);
    if (tls.enabled)
        request.setSslConfiguration(managementTls());
    // Basic authentication uses the same account and password as the AMQP login.
    request.setRawHeader("Authorization",
                         "Basic " + (m_settings.account.toUtf8() + ':' + m_settings.password.toUtf8()).toBase64());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(kReplySeconds * 1000);
    QNetworkAccessManager network;
    // The broker is on the installations' own network, never behind a proxy.
    network.setProxy(QNetworkProxy::NoProxy);
    QNetworkReply* reply = network.sendCustomRequest(request, verb, body);
    QStringList tlsErrors;
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [&](const QList<QSslError>& errors) {
        // Only a host name that does not match may be let pass, and only
        // when the settings say so; every other fault refuses.
        bool onlyName = !tls.verifyHostName;
        for (const QSslError& e : errors) {
            if (e.error() != QSslError::HostNameMismatch)
                onlyName = false;
            tlsErrors << e.errorString();
        }
        if (onlyName)
            reply->ignoreSslErrors(errors);
    });
    // The local loop blocks this call until the reply finishes, without processing user input.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // A status of 0 means no HTTP answer arrived at all.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (answer)
        *answer = reply->readAll();
    const QString error = reply->errorString();
    const bool noAnswer = status == 0;
    const bool handshakeFailed = reply->error() == QNetworkReply::SslHandshakeFailedError;
    reply->deleteLater();
    // When there is no answer, TLS errors or a failed handshake get the TLS wording; collected
    // errors are preferred over the reply's generic text.
    if (noAnswer && tls.enabled && (!tlsErrors.isEmpty() || handshakeFailed))
        throw EQueueError(QStringLiteral("拒绝连接消息服务器 %1 的管理接口（端口 %2）：加密连接未能建立，%3。")
                              .arg(m_settings.host)
                              .arg(m_settings.managementPort)
                              .arg(tlsErrors.isEmpty() ? error : tlsErrors.join(QStringLiteral("；"))));
    if (noAnswer)
        throw EQueueError(QStringLiteral("无法连接消息服务器 %1 的管理接口（端口 %2）：%3")
                              .arg(m_settings.host)
                              .arg(m_settings.managementPort)
                              .arg(error));
    // Only a refused login throws here; any other status is returned for the caller to judge.
    if (status == 401 || status == 403)
        throw EQueueError(
            QStringLiteral("消息服务器 %1 的管理接口拒绝了账号“%2”。").arg(m_settings.host, m_settings.account));
    return status;
}

QSslConfiguration TAmqpBroker::managementTls() const
{
    const TBrokerTls& tls = m_settings.tls;
    checkTlsFiles(tls);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // Only the CAs of the settings, as for AMQP; not the system's.
    const QList<QSslCertificate> cas = QSslCertificate::fromPath(tls.caFile, QSsl::Pem);
    if (cas.isEmpty())
        throw EQueueError(QStringLiteral("CA 证书文件 %1 不是 PEM 格式的证书，未连接消息服务器。").arg(tls.caFile));
    config.setCaCertificates(cas);
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!tls.certFile.isEmpty()) {
        const QList<QSslCertificate> certs = QSslCertificate::fromPath(tls.certFile, QSsl::Pem);
        QFile keyFile(tls.keyFile);
        QByteArray keyBytes;
        if (keyFile.open(QIODevice::ReadOnly))
            keyBytes = keyFile.readAll();
        QSslKey key;
        // The key is tried as RSA, then EC, then DSA, and the first that parses is used. An
        // unreadable key file leaves keyBytes empty, so every attempt is null.
        for (const QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
            key = QSslKey(keyBytes, algorithm, QSsl::Pem, QSsl::PrivateKey);
            if (!key.isNull())
                break;
        }
        if (certs.isEmpty() || key.isNull())
            throw EQueueError(QStringLiteral("客户端证书 %1 或其私钥 %2 无法使用（PEM 格式，私钥不能加密码），"
                                             "未连接消息服务器。")
                                  .arg(tls.certFile, tls.keyFile));
        // Only the first certificate in the file is used.
        config.setLocalCertificate(certs.first());
        config.setPrivateKey(key);
    }
    return config;
}

QUrl TAmqpBroker::forwardUri(const QString& host, int port) const
{
    const TForwardLogin& login = m_settings.forward;
    // Certificate login needs a CA, and the certificate and key must be given together.
    if ((!login.certFile.isEmpty() || !login.keyFile.isEmpty()) && login.caFile.isEmpty())
        throw EQueueError(QStringLiteral("转发以证书登录时须同时给出 CA 证书文件（ForwardCaFile）。"));
    if (login.certFile.isEmpty() != login.keyFile.isEmpty())
        throw EQueueError(QStringLiteral("转发用的证书（ForwardCertFile）与其私钥（ForwardKeyFile）须同时给出。"));
    // These paths go into the address the broker uses, so a relative path would not name the file.
    for (const QString& file : {login.caFile, login.certFile, login.keyFile}) {
        if (!file.isEmpty() && QDir::isRelativePath(file))
            throw EQueueError(QStringLiteral("转发用的文件须以完整路径给出：“%1”。").arg(file));
    }
    QUrl dest;
    dest.setHost(host);
    if (port != -1)
        dest.setPort(port);
    if (login.caFile.isEmpty()) {
        dest.setScheme(QStringLiteral("amqp"));
        dest.setUserName(m_settings.account);
        dest.setPassword(m_settings.password);
    } else {
        // The broker checks the remote broker's certificate and its name.
        dest.setScheme(QStringLiteral("amqps"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("cacertfile"), login.caFile);
        query.addQueryItem(QStringLiteral("verify"), QStringLiteral("verify_peer"));
        query.addQueryItem(QStringLiteral("server_name_indication"), host);
        if (login.certFile.isEmpty()) {
            dest.setUserName(m_settings.account);
            dest.setPassword(m_settings.password);
        } else {
            // Logged in by the certificate: no password in the address.
            query.addQueryItem(QStringLiteral("certfile"), login.certFile);
            query.addQueryItem(QStringLiteral("keyfile"), login.keyFile);
            query.addQueryItem(QStringLiteral("auth_mechanism"), QStringLiteral("external"));
        }
        // The query carries the CA path, peer verification and the SNI name, plus the certificate
        // files when logging in by certificate.
        dest.setQuery(query);
    }
    return dest;
}

void TAmqpBroker::CreateForward(const QString& queue, const QString& remoteAddress, const QString& remoteQueue)
{
    QString host;
    int port = -1;
    if (!splitAddress(remoteAddress, &host, &port))
        throw EQueueError(
            QStringLiteral("上级服务器地址“%1”无效：应为主机名或 IP 地址，可带“:端口”。").arg(remoteAddress));
    // The local queue is declared first so that the forwarding has a source.
    DeclareQueue(queue);
    const QUrl dest = forwardUri(host, port);
    QJsonObject value{
        {QStringLiteral("src-protocol"), QStringLiteral("amqp091")},
        {QStringLiteral("src-uri"), QStringLiteral("amqp://")},
        {QStringLiteral("src-queue"), queue},
        {QStringLiteral("dest-protocol"), QStringLiteral("amqp091")},
        {QStringLiteral("dest-uri"), QString::fromUtf8(dest.toEncoded())},
        {QStringLiteral("dest-queue"), remoteQueue},
        {QStringLiteral("ack-mode"), QStringLiteral("on-confirm")},
    };
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("value"), value}}).toJson(QJsonDocument::Compact);
    QByteArray answer;
    const int status = management("PUT", shovelPath(m_settings.virtualHost, queue), body, &answer);
    // 201 means the parameter was created and 204 that an existing one was replaced.
    if (status != 201 && status != 204)
        throw EQueueError(QStringLiteral("无法建立转发队列“%1”（HTTP %2）：%3")
                              .arg(queue)
                              .arg(status)
                              .arg(QString::fromUtf8(answer.left(300))));
}

std::optional<QString> TAmqpBroker::ForwardAddress(const QString& queue)
{
    QByteArray answer;
    const int status = management("GET", shovelPath(m_settings.virtualHost, queue), {}, &answer);
    if (status == 404)
        return std::nullopt;
    if (status != 200)
        throw EQueueError(QStringLiteral("无法读取转发队列“%1”的设置（HTTP %2）。").arg(queue).arg(status));
    // Missing fields give empty strings, and the resulting invalid URL leads to nullopt.
    const QJsonObject value = QJsonDocument::fromJson(answer).object().value(QStringLiteral("value")).toObject();
    const QString stored = value.value(QStringLiteral("dest-uri")).toString();
    const QUrl dest(stored);
    if (!dest.isValid() || dest.host().isEmpty())
        return std::nullopt;
    // A forwarding that logs in otherwise than the settings now say (other
    // files, TLS or not, another password) is as good as none: made anew.
    if (stored != QString::fromUtf8(forwardUri(dest.host(), dest.port()).toEncoded()))
        return std::nullopt;
    // Gives the same "host" or "host:port" form that splitAddress accepts.
    return dest.port() == -1 ? dest.host() : QStringLiteral("%1:%2").arg(dest.host()).arg(dest.port());
}

void TAmqpBroker::RemoveForward(const QString& queue)
{
    const int status = management("DELETE", shovelPath(m_settings.virtualHost, queue), {}, nullptr);
    // 404 is accepted: there was no forwarding to remove.
    if (status != 204 && status != 200 && status != 404)
        throw EQueueError(QStringLiteral("无法删除转发队列“%1”的转发（HTTP %2）。").arg(queue).arg(status));
}
