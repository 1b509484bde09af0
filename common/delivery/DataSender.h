#pragma once
#include <QString>

#include <functional>
#include <memory>

class QIODevice;
class QTcpSocket;

// Sends files to a receiver over the exchange (see ExchangeProtocol.h), any
// number over one connection. Every failure throws ETransferError with a
// message for the user. A refusal by the receiver leaves the connection
// usable for the next file; any other failure closes it (the next file
// connects again).
class TDataSender {
public:
    // timeoutMs bounds every wait for the receiver (connecting, each answer,
    // each block taken).
    TDataSender(QString host, quint16 port, int timeoutMs = 10000);
    ~TDataSender();

    void connectToReceiver();
    bool isConnected() const;
    void disconnectFromReceiver();

    // kindLine: "接收信息" for an information package, "接收报表" for report
    // data. The receiver gets the file's name without its folder.
    void sendFile(const QString& path, const QString& kindLine);
    // Sends size bytes read from data under the given name, as it stands.
    void sendData(const QString& name, QIODevice& data, qint64 size, const QString& kindLine);

    // The wait for the receiver's answer after the last block grows with the
    // file: it stores the whole file and enters it before it answers.
    void setFinalWaitPerMiB(int ms) { m_finalWaitPerMiB = ms; }
    int finalAnswerTimeoutMs(qint64 size) const;

    // Called after each block with the bytes sent so far and the size.
    std::function<void(qint64, qint64)> progress;

private:
    // A refusal throws; with closed, the receiver has closed the connection.
    void expectOk(const QString& step, bool closed = false, int timeoutMs = -1);
    [[noreturn]] void fail(const QString& message);

    QString m_host;
    quint16 m_port;
    int m_timeoutMs;
    int m_finalWaitPerMiB = 1000;
    std::unique_ptr<QTcpSocket> m_socket;
};
