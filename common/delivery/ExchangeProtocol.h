#pragma once
// The exchange by which an installation sends files to its superior's
// receiver, one file per round, any number of rounds per connection:
//
//   receiver: "ok"                      (a new round; not while busy)
//   sender:   kind line                 "接收信息" or "接收报表" ("报表数据" = "接收报表")
//   sender:   file name                 (name only; an empty line ends the round)
//   receiver: "ok"
//   sender:   size (signed 32-bit little-endian), then the file's bytes
//   receiver: "ok"                      (the file is stored)
//
// Lines are GBK text ending in CR LF. Where the receiver refuses a kind, a
// name or a file, it answers a line other than "ok" (starting "拒绝：") and
// begins the next round; senders that only test for "ok" report a failure
// as they always did. A connection the receiver does not serve at all (too
// many connections, a peer it does not accept) gets such a line in place of
// the first "ok" and is closed.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <atomic>

class QTcpSocket;

namespace Exchange {

inline const QString kOk = QStringLiteral("ok");
inline const QString kKindInformation = QStringLiteral("接收信息");
inline const QString kKindReport = QStringLiteral("接收报表");
inline const QString kKindReportData = QStringLiteral("报表数据");
inline const QString kRefusalPrefix = QStringLiteral("拒绝：");
inline constexpr quint16 kDefaultPort = 9898;
inline constexpr int kMaxLineBytes = 4096; // the longest line, less its CR LF

// The kind folder of a kind line ("报表数据" is taken as "接收报表"); empty
// for any other line.
QString KindFolder(const QString& kindLine);

QByteArray EncodeLine(const QString& text); // GBK + CR LF
QString DecodeLine(const QByteArray& bytes); // GBK, CR LF removed

enum class ReadResult { Ok, TimedOut, Closed, TooLong };

// Reads one line, waiting at most timeoutMs in all. A set abort flag ends
// the wait as if the peer had closed.
ReadResult ReadLine(QTcpSocket& socket, int timeoutMs, QString* line, const std::atomic<bool>* abort = nullptr);
// Reads exactly n bytes into out (or discards them when out is null); gives
// up (TimedOut) when no byte arrives for stallMs or the bytes are not all
// there by the deadline.
ReadResult ReadExactly(QTcpSocket& socket, qint64 n, int stallMs, char* out, const std::atomic<bool>* abort = nullptr,
                       QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));
// Writes everything, waiting at most timeoutMs for the peer to take it.
bool WriteAll(QTcpSocket& socket, const QByteArray& bytes, int timeoutMs);

} // namespace Exchange
