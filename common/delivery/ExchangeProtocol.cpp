/*
 * Reads and writes the exchange's GBK lines and raw file bytes on a blocking QTcpSocket. ReadLine
 * takes one CR LF line of at most kMaxLineBytes of text. ReadExactly takes a fixed number of
 * bytes. WriteAll pushes bytes out. Every read waits through waitForData, which polls in kSliceMs
 * slices so that a set abort flag ends the wait within one slice. Socket state and deadlines are
 * mapped onto ReadResult values.
 */
#include "common/delivery/ExchangeProtocol.h"

#include <QDeadlineTimer>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTcpSocket>

namespace Exchange {

QString KindFolder(const QString& kindLine)
{
    // Both report kind lines map to the one folder kKindReport. Any other line gives an empty
    // string, which callers can test for.
    if (kindLine == kKindInformation)
        return kKindInformation;
    if (kindLine == kKindReport || kindLine == kKindReportData)
        return kKindReport;
    return {};
}

QByteArray EncodeLine(const QString& text)
{
    QStringEncoder encoder("GBK");
    return QByteArray(encoder.encode(text)) + "\r\n";
}

QString DecodeLine(const QByteArray& bytes)
{
    QByteArray b = bytes;
    // Every trailing CR and LF is stripped in any order, so a bare LF or a doubled CR also ends
    // cleanly before decoding.
    while (b.endsWith('\n') || b.endsWith('\r'))
        b.chop(1);
    QStringDecoder decoder("GBK");
    return decoder.decode(b);
}

namespace {

// This is the longest single wait before the abort flag is looked at again.
constexpr int kSliceMs = 200;

bool aborted(const std::atomic<bool>* abort) { return abort && abort->load(); }

// Waits for data in short slices so that an abort is noticed; false when
// nothing came before the deadline or the abort.
bool waitForData(QTcpSocket& socket, const QDeadlineTimer& deadline, const std::atomic<bool>* abort)
{
    while (!aborted(abort)) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            return false;
        // Each slice is cut to the time that is left, so the last wait never passes the deadline:
        // with 130 ms left it waits 130, not 200.
        if (socket.waitForReadyRead(int(qMin<qint64>(left, kSliceMs))))
            return true;
        if (socket.state() != QAbstractSocket::ConnectedState)
            return false;
    }
    return false;
}

} // namespace

ReadResult ReadLine(QTcpSocket& socket, int timeoutMs, QString* line, const std::atomic<bool>* abort)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!socket.canReadLine()) {
        if (aborted(abort))
            return ReadResult::Closed;
        // Without a line end, more than the longest text and its CR.
        if (socket.bytesAvailable() > kMaxLineBytes + 1)
            return ReadResult::TooLong;
        // Bytes already buffered can still be read after the peer closes. Only a closed socket
        // with an empty buffer counts as Closed.
        if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0)
            return ReadResult::Closed;
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            return ReadResult::TimedOut;
        // A failed wait is sorted in this order: abort, then a closed socket without a whole line,
        // then the deadline. Otherwise the loop checks again.
        if (!waitForData(socket, deadline, abort)) {
            if (aborted(abort))
                return ReadResult::Closed;
            if (socket.state() != QAbstractSocket::ConnectedState && !socket.canReadLine())
                return ReadResult::Closed;
            if (deadline.hasExpired())
                return ReadResult::TimedOut;
        }
    }
    // readLine takes at most one byte less than it is given: the text, CR, LF.
    const QByteArray raw = socket.readLine(kMaxLineBytes + 3);
    // Text that fills the limit without a LF is over length.
    if (!raw.endsWith('\n'))
        return ReadResult::TooLong;
    *line = DecodeLine(raw);
    return ReadResult::Ok;
}

ReadResult ReadExactly(QTcpSocket& socket, qint64 n, int stallMs, char* out, const std::atomic<bool>* abort,
                       QDeadlineTimer deadline)
{
    // Discarded bytes pass through this 64 KiB buffer, at most its size at a time.
    char scratch[64 * 1024];
    while (n > 0) {
        // A peer that sends a little now and then never stalls, so the
        // deadline is checked whatever arrives.
        if (deadline.hasExpired())
            return ReadResult::TimedOut;
        if (socket.bytesAvailable() == 0) {
            if (socket.state() != QAbstractSocket::ConnectedState)
                return ReadResult::Closed;
            // Each wait lasts until stallMs or the overall deadline, whichever comes first, so a
            // stall is measured from the last byte that arrived.
            if (!waitForData(socket, qMin(QDeadlineTimer(stallMs), deadline), abort)) {
                if (aborted(abort) || socket.state() != QAbstractSocket::ConnectedState)
                    return ReadResult::Closed;
                return ReadResult::TimedOut;
            }
            continue;
        }
        char* target = out ? out : scratch;
        // With an output buffer the whole remainder is asked for. read returns only what is
        // buffered, which may be less.
        const qint64 want = out ? n : qMin<qint64>(n, sizeof scratch);
        const qint64 got = socket.read(target, want);
        if (got < 0)
            return ReadResult::Closed;
        n -= got;
        if (out)
            out += got;
    }
    return ReadResult::Ok;
}

bool WriteAll(QTcpSocket& socket, const QByteArray& bytes, int timeoutMs)
{
    // write only queues the bytes. The loop below waits for them to leave the buffer.
    if (socket.write(bytes) != bytes.size())
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    while (socket.bytesToWrite() > 0) {
        // A remaining time of 0 or -1 is raised to 1 ms, because -1 would wait without limit. A
        // failed or expired wait returns whether the buffer drained anyway.
        if (!socket.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime()))) || deadline.hasExpired())
            return socket.bytesToWrite() == 0;
    }
    return true;
}

} // namespace Exchange
