#include "common/package/PackageInfo.h"

#include "common/package/GbkText.h"
#include "common/package/PackageError.h"
#include "common/system/FileReplacement.h"

#include <QSaveFile>
#include <QXmlStreamReader>

// Entry i names the element written for field(i). This table and the array in field() must keep
// the same order, because reading goes by position only.
const char* const TPackageInfo::kElementNames[TPackageInfo::kFieldCount] = {
    "OrgName",   "OrgCode",      "DataType",      "TableNames",      "SendDate",        "ReportPeriod",
    "ItemCount", "LookupString", "PartyMemberId", "PartyMemberName", "PartyMemberType", "TransferDate",
    "Sex",       "Born",         "Native",        "Nation",          "relationid",
};

QString& TPackageInfo::field(int position)
{
    // The array is rebuilt on each call. Its order is the positional order of the document.
    QString* fields[kFieldCount] = {&OrgName,         &OrgCode,      &DataType,     &TableNames,    &SendDate,
                                    &ReportPeriod,    &ItemCount,    &LookupString, &PartyMemberId, &PartyMemberName,
                                    &PartyMemberType, &TransferDate, &Sex,          &Born,          &Native,
                                    &Nation,          &relationid};
    // Callers must pass a position from 0 to kFieldCount - 1. The check exists only in debug
    // builds.
    Q_ASSERT(position >= 0 && position < kFieldCount);
    return *fields[position];
}

// Shares the position mapping with the non-const overload by casting away const; the result goes
// back out as a const reference.
const QString& TPackageInfo::field(int position) const { return const_cast<TPackageInfo*>(this)->field(position); }

// Example: "A+B" gives {"A", "B"}, and "A++B" gives {"A", "", "B"}, because empty parts are kept.
// An empty text gives no items rather than one empty item.
QStringList SplitTableNames(const QString& tableNames)
{
    if (tableNames.isEmpty())
        return {};
    return tableNames.split(u'+');
}

QByteArray TPackageInfo::toDocument() const
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<Root>\r\n");
    for (int i = 0; i < kFieldCount; ++i) {
        QString value = field(i);
        // Position 3 is TableNames. A non-empty TableNames always wins; TableList fills in only
        // when the text is empty.
        if (i == 3 && value.isEmpty() && !TableList.isEmpty())
            value = TableList.join(u'+');
        xml += QStringLiteral("  <%1>").arg(QLatin1String(kElementNames[i]));
        // When AppendXmlEscaped returns false, the whole document is abandoned with an
        // EPackageError naming the element. The message speaks of control characters.
        if (!AppendXmlEscaped(xml, value))
            throw EPackageError(
                QStringLiteral("数据包说明的“%1”含有不能写入文件的控制字符。").arg(QLatin1String(kElementNames[i])));
        xml += QStringLiteral("</%1>\r\n").arg(QLatin1String(kElementNames[i]));
    }
    xml += QStringLiteral("</Root>\r\n");
    // The text is built as a QString and turned into GBK bytes only at the end, matching the
    // encoding in the declaration.
    return XmlToGbk(xml);
}

void TPackageInfo::fromDocument(const QByteArray& document)
{
    QXmlStreamReader reader(document);
    // Parsing fills this copy, so an exception thrown midway leaves *this untouched.
    TPackageInfo read;
    int depth = 0;
    int position = 0;
    bool sawRoot = false;
    while (!reader.atEnd()) {
        reader.readNext();
        // A document with a DTD is refused outright.
        if (reader.tokenType() == QXmlStreamReader::DTD)
            throw EPackageError(QStringLiteral("数据包说明格式错误：不允许文档类型声明。"));
        if (reader.isStartElement()) {
            ++depth;
            // A root element of any name is accepted.
            if (depth == 1) {
                sawRoot = true;
            } else if (depth == 2) {
                // Takes the whole text of the field, including text inside nested elements, and
                // leaves the reader on the field's end element.
                const QString text = reader.readElementText(QXmlStreamReader::IncludeChildElements);
                --depth; // readElementText consumed the end element
                // Children past the seventeenth are counted but dropped. With fewer children, the
                // remaining fields stay empty.
                if (position < kFieldCount)
                    read.field(position) = text;
                ++position;
            }
        } else if (reader.isEndElement()) {
            --depth;
        }
    }
    // A reader error ends the loop through atEnd and is reported here, together with its line.
    if (reader.hasError())
        throw EPackageError(
            QStringLiteral("数据包说明格式错误：%1（第 %2 行）。").arg(reader.errorString()).arg(reader.lineNumber()));
    if (!sawRoot)
        throw EPackageError(QStringLiteral("数据包说明格式错误：没有根元素。"));
    // TableList always follows the TableNames just read and replaces any list set earlier.
    read.TableList = SplitTableNames(read.TableNames);
    *this = std::move(read);
}

void TPackageInfo::SaveToFile(const QString& path) const
{
    const QByteArray document = toDocument();
    QSaveFile file(path);
    // The conditions short-circuit: after a failed open or a short write, CommitSaveFile is never
    // called. The uncommitted QSaveFile then discards its temporary file, and the old file stays.
    if (!file.open(QIODevice::WriteOnly) || file.write(document) != document.size() || !CommitSaveFile(file))
        throw EFOpenError(QStringLiteral("错误：无法写入数据包说明文件 %1（%2）。").arg(path, file.errorString()));
}

void TPackageInfo::LoadFromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("错误：无法打开数据包说明文件 %1（%2）。").arg(path, file.errorString()));
    // The bytes go to fromDocument unchanged; QXmlStreamReader takes the encoding from the
    // document's declaration.
    fromDocument(file.readAll());
}

bool TPackageInfo::operator==(const TPackageInfo& other) const
{
    for (int i = 0; i < kFieldCount; ++i) {
        if (field(i) != other.field(i))
            return false;
    }
    // TableList is compared as well. Two objects with equal texts but different lists set through
    // setTableList are therefore unequal.
    return TableList == other.TableList;
}
