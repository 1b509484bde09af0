/*
 * Builds and parses the GBK byte texts exchanged with the synchronisation service. SplitGbk walks
 * the bytes one character at a time, so a separator byte counts only where a character starts.
 * ParseReceivedList splits twice with it, first into records and then into pairs, and maps each
 * name onto a TReceiveDataInfo field through the kFields table; ComposeReceivedList walks the same
 * table the other way. The import and delete texts are a fixed ASCII head followed by GBK items,
 * each ended by the record separator, and every conversion error surfaces as EQueueError.
 */
#include "client/queue/QueueMessages.h"

#include "common/queue/MessageBroker.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {

// GBK lead bytes span 0x81 to 0xFE, so 0x80, the record separator, is never a lead byte.
bool isLeadByte(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

// Second bytes span 0x40 to 0xFE except 0x7F, a range that takes in both 0x80 and '^' (0x5E).
bool isTrailByte(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

// Ties a field name of the wire format to the TReceiveDataInfo member it fills, so parsing and
// composing share one table.
struct TField {
    const char* name;
    QString TReceiveDataInfo::*member;
};

const TField kFields[] = {
    {"OrgName", &TReceiveDataInfo::OrgName},
    {"DataId", &TReceiveDataInfo::DataId},
    {"CheckState", &TReceiveDataInfo::CheckState},
    {"OrgCode", &TReceiveDataInfo::OrgCode},
    {"UpdateDate", &TReceiveDataInfo::UpdateDate},
    {"PackageName", &TReceiveDataInfo::PackageName},
    {"ReportDate", &TReceiveDataInfo::ReportDate},
    {"PackageOrgName", &TReceiveDataInfo::PackageOrgName},
    {"PackageOrgCode", &TReceiveDataInfo::PackageOrgCode},
    {"ReportCount", &TReceiveDataInfo::ReportCount},
    {"Desc", &TReceiveDataInfo::Desc},
    {"DataType", &TReceiveDataInfo::DataType},
    {"PackageStatus", &TReceiveDataInfo::PackageStatus},
    {"DataTableText", &TReceiveDataInfo::DataTableText},
};

} // namespace

bool TReceiveDataInfo::IsReceivable() const
{
    return !PackageName.isEmpty() && PackageStatus == QStringLiteral("未入库") && Desc.isEmpty();
}

QByteArray ToGbk(const QString& text)
{
    QStringEncoder encoder("GBK");
    if (!encoder.isValid())
        throw EQueueError(QStringLiteral("本机缺少 GBK 编码转换。"));
    QByteArray out = encoder.encode(text);
    if (encoder.hasError())
        throw EQueueError(QStringLiteral("“%1”中有 GBK 不能表示的字符。").arg(text));
    return out;
}

QString FromGbk(const QByteArray& bytes)
{
    QStringDecoder decoder("GBK");
    if (!decoder.isValid())
        throw EQueueError(QStringLiteral("本机缺少 GBK 编码转换。"));
    QString out = decoder.decode(bytes);
    if (decoder.hasError())
        throw EQueueError(QStringLiteral("数据同步服务的回复不是有效的 GBK 文本。"));
    return out;
}

QList<QByteArray> SplitGbk(const QByteArray& bytes, char separator)
{
    QList<QByteArray> parts;
    qsizetype start = 0;
    qsizetype i = 0;
    const qsizetype n = bytes.size();
    while (i < n) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // Example: the bytes B0 80 80 78 split at 0x80 give two parts. B0 80 is one character, so
        // only the second 0x80 separates, leaving B0 80 and 78.
        if (bytes[i] == separator) {
            parts << bytes.mid(start, i - start);
            start = ++i;
        } else if (isLeadByte(b)) {
            // A lead byte at the very end, or one followed by a byte outside the second-byte
            // range, is rejected; the reported position counts from 1.
            if (i + 1 >= n || !isTrailByte(static_cast<unsigned char>(bytes[i + 1])))
                throw EQueueError(QStringLiteral("数据同步服务的回复不是有效的 GBK 文本（第 %1 字节）。").arg(i + 1));
            i += 2;
        } else {
            ++i;
        }
    }
    // The text after the last separator is always added, so a text ending in a separator yields a
    // final empty part and an empty text yields one empty part.
    parts << bytes.mid(start);
    return parts;
}

QByteArray ReceivedListRequestText() { return QByteArrayLiteral("GetReciveDataInfoList"); }

QList<TReceiveDataInfo> ParseReceivedList(const QByteArray& reply)
{
    QList<TReceiveDataInfo> records;
    // The reply ends with a record separator; an empty record carries nothing.
    for (const QByteArray& record : SplitGbk(reply, kRecordSeparator)) {
        if (record.isEmpty())
            continue;
        TReceiveDataInfo info;
        for (const QByteArray& pair : SplitGbk(record, kPairSeparator)) {
            if (pair.isEmpty())
                continue;
            const qsizetype eq = pair.indexOf('=');
            // Rejects both a pair without '=' (-1) and one with an empty name (0); unknown names
            // are skipped, and a name given twice keeps its last value.
            if (eq <= 0)
                throw EQueueError(
                    QStringLiteral("数据同步服务的回复有一项无法识别：“%1”。").arg(FromGbk(pair.left(80))));
            const QByteArray name = pair.left(eq);
            for (const TField& f : kFields)
                if (name == f.name)
                    info.*f.member = FromGbk(pair.mid(eq + 1));
        }
        records << info;
    }
    return records;
}

QByteArray ComposeReceivedList(const QList<TReceiveDataInfo>& records)
{
    QByteArray out;
    for (const TReceiveDataInfo& info : records) {
        QList<QByteArray> pairs;
        // Every field is written, empty ones too, in kFields order.
        for (const TField& f : kFields)
            pairs << QByteArray(f.name) + '=' + ToGbk(info.*f.member);
        out += pairs.join(kPairSeparator);
        out += kRecordSeparator;
    }
    return out;
}

QByteArray ImportRequestText(const QStringList& packageNames)
{
    QByteArray out("TF2DB");
    for (const QString& name : packageNames)
        out += ToGbk(name) + kRecordSeparator;
    return out;
}

QStringList ParseImportRequest(const QByteArray& text)
{
    static const QByteArray kHead("TF2DB");
    if (!text.startsWith(kHead))
        throw EQueueError(QStringLiteral("不是入库请求：“%1”。").arg(QString::fromLatin1(text.left(40).toHex())));
    QStringList names;
    for (const QByteArray& name : SplitGbk(text.mid(kHead.size()), kRecordSeparator))
        if (!name.isEmpty())
            names << FromGbk(name);
    return names;
}

QByteArray DeleteRequestText(const QList<TDeleteItem>& items)
{
    QByteArray out("DELTF");
    for (const TDeleteItem& item : items)
        out += ToGbk(item.Id + QLatin1Char('|') + item.FileName + QStringLiteral(".rar")) + kRecordSeparator;
    return out;
}
