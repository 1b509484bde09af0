#pragma once
// The queues and message texts exchanged with the data synchronisation
// service. Texts travel as GBK bytes; records are separated by byte 0x80 and
// name=value pairs inside a record by "^". Both bytes can also be the second
// byte of a GBK character, so they separate only where a character starts.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace QueueName {
inline const QString Request = QStringLiteral("S_Message");
inline const QString Reply = QStringLiteral("R_Message");
inline const QString Import = QStringLiteral("S_Message_Import");
inline const QString Delete = QStringLiteral("S_Message_Del");
inline const QString Forward = QStringLiteral("L2U_R_File"); // local, forwarded to the superior
inline const QString SuperiorFiles = QStringLiteral("R_File"); // the superior's queue of packages
} // namespace QueueName

inline constexpr char kRecordSeparator = '\x80';
inline constexpr char kPairSeparator = '^';

// One record of the service's reply to the received-list request.
struct TReceiveDataInfo {
    QString DataId, CheckState, OrgCode, OrgName, UpdateDate, PackageName, ReportDate, PackageOrgName, PackageOrgCode,
        ReportCount, Desc, DataType, PackageStatus, DataTableText;

    // Has a package not yet stored and no remark: it can be taken in.
    bool IsReceivable() const;
    bool operator==(const TReceiveDataInfo&) const = default;
};

// The text asking the service for its list of received data.
QByteArray ReceivedListRequestText();
// Parses a reply. Throws EQueueError for bytes that are not GBK or a pair
// without "=".
QList<TReceiveDataInfo> ParseReceivedList(const QByteArray& reply);
// Writes records the way the service does (for its stand-in in the tests).
QByteArray ComposeReceivedList(const QList<TReceiveDataInfo>& records);

// "TF2DB" and each package name followed by the record separator.
QByteArray ImportRequestText(const QStringList& packageNames);
// The package names of an import request, empty names left out. Throws
// EQueueError for a text that is not an import request or not GBK.
QStringList ParseImportRequest(const QByteArray& text);
struct TDeleteItem {
    QString Id;
    QString FileName; // without ".rar"
};
// "DELTF" and each "id|file.rar" followed by the record separator.
QByteArray DeleteRequestText(const QList<TDeleteItem>& items);

// GBK text of a string; throws EQueueError for a character GBK lacks.
QByteArray ToGbk(const QString& text);
QString FromGbk(const QByteArray& bytes);
// Splits GBK bytes at `separator` where a character starts. Throws
// EQueueError when the bytes end inside a character.
QList<QByteArray> SplitGbk(const QByteArray& bytes, char separator);
