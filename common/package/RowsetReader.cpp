/*
 * Reads a rowset data file in two stages. The constructor takes the whole content, mapping the
 * file when it can and otherwise copying it into a buffer, then runs readSchema. readSchema feeds
 * the bytes to QXmlStreamReader in 64 KiB pieces, builds one column per AttributeType and stops at
 * the rs:data start tag. There startScanner tries to hand the remaining bytes to a TRowsetScanner;
 * when it declines, rows are read through the XML reader instead. Each call to readRow or
 * readRowTexts then returns one row until the data part ends; format problems throw EPackageError
 * with a line number, and values of the wrong type throw EConvertError.
 */
#include "common/package/RowsetReader.h"

#include "common/package/PackageError.h"
#include "common/package/RowsetScanner.h"

#include <QDateTime>
#include <QFileDevice>
#include <QStringDecoder>

#include <cctype>

namespace {

const QString nsSchema = QLatin1String(kRowsetNsSchema);
const QString nsDataType = QLatin1String(kRowsetNsDataType);
const QString nsRowset = QLatin1String(kRowsetNsRowset);
const QString nsRow = QLatin1String(kRowsetNsRow);

// Matches the namespace URI, never the prefix. An absent attribute gives a null view, which
// callers treat like an empty value.
QStringView attributeNs(const QXmlStreamAttributes& a, const QString& ns, QLatin1String name)
{
    for (const QXmlStreamAttribute& at : a) {
        if (at.namespaceUri() == ns && at.name() == name)
            return at.value();
    }
    return {};
}

// True for "true" in any case, "1" or "-1". Anything else, including an empty view, is false.
bool isTrue(QStringView v)
{
    return v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || v == QLatin1String("1")
        || v == QLatin1String("-1");
}

// Gives empty texts a non-null data pointer, so value() can tell an empty attribute from a missing
// one, whose view has a null pointer.
const char kEmpty[] = "";
// Number of bytes handed to the XML reader per feed.
constexpr qint64 kFeed = 64 * 1024;

// Guards the toLatin1 conversions in startScanner, which would lose any non-ASCII character and
// then fail to match bytes.
bool isAscii(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

} // namespace

TRowsetReader::TRowsetReader(QIODevice* in) : m_in(in)
{
    auto* file = qobject_cast<QFileDevice*>(in);
    // Mapping is tried only for a seekable file that still has bytes left.
    if (file && !file->isSequential() && file->size() > file->pos()) {
        const qint64 from = file->pos();
        // The map covers the rest of the file from its current position. The file is then moved to
        // its end as if read, and it must stay open while the reader uses the mapping.
        if (uchar* mapped = file->map(from, file->size() - from)) {
            m_bytes = reinterpret_cast<const char*>(mapped);
            m_size = file->size() - from;
            file->seek(file->size());
        }
    }
    // If there is no file, mapping was not tried, or mapping failed, the remaining content is
    // copied into m_owned and read from there.
    if (!m_bytes) {
        m_owned = in->readAll();
        m_bytes = m_owned.constData();
        m_size = m_owned.size();
    }
    // The schema is read in the constructor, so a bad header throws before the reader exists.
    readSchema();
}

TRowsetReader::TRowsetReader(const QByteArray& content) : m_owned(content)
{
    m_bytes = m_owned.constData();
    m_size = m_owned.size();
    readSchema();
}

TRowsetReader::~TRowsetReader() = default;

qint64 TRowsetReader::lineNumber() const
{
    // While the scanner runs, the line is the line of the data start tag plus the lines the
    // scanner has read. Before that, it is the XML reader's own line.
    return m_scanner ? m_dataLine + m_scanner->linesRead() : m_xml.lineNumber();
}

void TRowsetReader::fail(const QString& what) const
{
    throw EPackageError(QStringLiteral("数据文件格式错误：%1（第 %2 行）。").arg(what).arg(lineNumber()));
}

void TRowsetReader::readNext()
{
    m_xml.readNext();
    // The XML reader starts empty and asks for more input by reporting a premature end. Each pass
    // adds up to kFeed bytes until it can produce a token or every byte has been given. Once m_fed
    // reaches m_size, a premature end stays as a real error.
    while (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && m_fed < m_size) {
        const qint64 n = qMin(kFeed, m_size - m_fed);
        m_xml.addData(QByteArray(m_bytes + m_fed, n));
        m_fed += n;
        m_xml.readNext();
    }
}

// At the data part's start tag: when the file is UTF-8 or GBK and the tag
// is found in its bytes where the XML reader stands, the rows are read
// from the bytes on.
bool TRowsetReader::startScanner()
{
    // An empty encoding, meaning the declaration names none, is taken as UTF-8. Any other encoding
    // keeps the XML reader for the rows.
    const QString encoding = m_encoding.toLower();
    TRowsetScanner::TEncoding kind;
    if (encoding == QLatin1String("gbk") || encoding == QLatin1String("cp936")
        || encoding == QLatin1String("windows-936"))
        kind = TRowsetScanner::TEncoding::Gbk;
    else if (encoding.isEmpty() || encoding == QLatin1String("utf-8") || encoding == QLatin1String("utf8"))
        kind = TRowsetScanner::TEncoding::Utf8;
    else
        return false;
    // A zero in either of the first two bytes, or a leading 0xFE or 0xFF byte, means a UTF-16
    // layout or byte order mark. The byte scan is not used then.
    if (m_size < 2 || m_bytes[0] == 0 || m_bytes[1] == 0 || uchar(m_bytes[0]) == 0xFE || uchar(m_bytes[0]) == 0xFF)
        return false;
    // The scanner matches raw bytes, so the tag name, every attribute name of the columns and
    // every namespace declared so far must be ASCII.
    const QString dataName = m_xml.qualifiedName().toString();
    if (!isAscii(dataName) || !isAscii(m_attributeNames.join(QString())))
        return false;
    // Flattens the open scopes from the outermost to the innermost; a later declaration of the
    // same prefix replaces the earlier one.
    QHash<QByteArray, QByteArray> scope;
    for (const auto& declarations : std::as_const(m_scopes)) {
        for (const auto& [prefix, uri] : declarations) {
            if (!isAscii(prefix) || !isAscii(uri))
                return false;
            scope.insert(prefix.toLatin1(), uri.toLatin1());
        }
    }
    // The start tag: the first "<name" followed by white space, "/" or ">".
    const QByteArrayView bytes(m_bytes, m_size);
    // The search starts at the beginning of the file and takes the first fitting tag. Example: for
    // "rs:data", "<rs:dataX" is skipped but "<rs:data>" is accepted.
    const QByteArray open = '<' + dataName.toLatin1();
    qsizetype at = 0;
    while (true) {
        at = bytes.indexOf(open, at);
        if (at < 0)
            return false;
        const qsizetype after = at + open.size();
        if (after < m_size
            && (bytes[after] == ' ' || bytes[after] == '\t' || bytes[after] == '\n' || bytes[after] == '\r'
                || bytes[after] == '/' || bytes[after] == '>'))
            break;
        at = after;
    }
    qsizetype end = at + open.size();
    char quote = 0;
    // Finds the tag's closing ">", skipping any ">" that stands inside a quoted attribute value.
    for (; end < m_size; ++end) {
        const char c = bytes[end];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '>') {
            break;
        }
    }
    // There is no closing ">" in the bytes, so the scanner is not used.
    if (end >= m_size)
        return false;
    ++end;
    QStringDecoder decoder(kind == TRowsetScanner::TEncoding::Gbk ? "GBK" : "UTF-8");
    // The found tag must end exactly where the XML reader stands: the text decoded up to it must
    // have as many characters as the reader's offset. Otherwise the match was some other
    // occurrence, and the XML reader is kept.
    if (!decoder.isValid() || QString(decoder.decode(bytes.first(end))).size() != m_xml.characterOffset())
        return false;
    m_dataLine = m_xml.lineNumber();
    // bytes[end - 1] is ">", so a "/" before it marks an empty data element, which has no rows at
    // all.
    if (bytes[end - 2] == '/') {
        m_atEnd = true;
        return true;
    }
    QVector<QByteArray> names;
    for (const QString& name : std::as_const(m_attributeNames))
        names << name.toLatin1();
    // The scanner receives only the bytes after the start tag, along with the namespace scope and
    // the attribute names in column order.
    m_scanner = std::make_unique<TRowsetScanner>(bytes.sliced(end), kind, dataName.toLatin1(), std::move(scope),
                                                 std::move(names), QByteArray(kRowsetNsRow));
    return true;
}

void TRowsetReader::readSchema()
{
    // Up to the start of rs:data, collecting the AttributeType elements.
    TRowsetColumn* current = nullptr;
    while (!m_xml.atEnd()) {
        readNext();
        // Any document with a DTD is refused.
        if (m_xml.tokenType() == QXmlStreamReader::DTD)
            fail(QStringLiteral("不允许文档类型声明"));
        if (m_xml.isStartDocument())
            m_encoding = m_xml.documentEncoding().toString();
        // Pops the scope pushed for the element that ends, so m_scopes holds one entry for each
        // open element.
        if (m_xml.isEndElement() && !m_scopes.isEmpty())
            m_scopes.removeLast();
        if (!m_xml.isStartElement())
            continue;
        {
            QVector<QPair<QString, QString>> declarations;
            for (const QXmlStreamNamespaceDeclaration& d : m_xml.namespaceDeclarations())
                declarations.append({d.prefix().toString(), d.namespaceUri().toString()});
            // Pushed even when it is empty, so that every later pop on an end element stays
            // paired.
            m_scopes.append(declarations);
        }
        const QStringView ns = m_xml.namespaceUri();
        const QStringView name = m_xml.name();
        const QXmlStreamAttributes attrs = m_xml.attributes();
        if (ns == nsSchema && name == QLatin1String("AttributeType")) {
            TRowsetColumn column;
            const QString attributeName = attrs.value(QLatin1String("name")).toString();
            const QStringView realName = attributeNs(attrs, nsRowset, QLatin1String("name"));
            // An rs:name, when given, becomes the column's name. The plain name is what row
            // attributes use, and it must be present.
            column.name = realName.isEmpty() ? attributeName : realName.toString();
            if (attributeName.isEmpty())
                fail(QStringLiteral("列没有名称"));
            const QStringView nullable = attributeNs(attrs, nsRowset, QLatin1String("nullable"));
            const QStringView maybeNull = attributeNs(attrs, nsRowset, QLatin1String("maybenull"));
            // The column is nullable only when one of the two attributes says so. With neither of
            // them, the column is not nullable.
            column.nullable = isTrue(nullable) || isTrue(maybeNull);
            m_attributeNames << attributeName;
            m_columns << column;
            // The pointer is taken again after each append, because appending may move the
            // vector's storage. A following datatype element applies to this newest column.
            current = &m_columns.last();
            // Some writers put the type on the AttributeType itself.
            const QStringView type = attributeNs(attrs, nsDataType, QLatin1String("type"));
            if (!type.isEmpty() && !RowsetTypeFromName(type.toString(), &current->type))
                fail(QStringLiteral("列“%1”的类型“%2”无法识别").arg(column.name, type.toString()));
        } else if (ns == nsSchema && name == QLatin1String("datatype") && current) {
            const QStringView type = attributeNs(attrs, nsDataType, QLatin1String("type"));
            if (!type.isEmpty() && !RowsetTypeFromName(type.toString(), &current->type))
                fail(QStringLiteral("列“%1”的类型“%2”无法识别").arg(current->name, type.toString()));
            // A missing attribute gives 0 from toInt, which means "not given".
            current->maxLength = attributeNs(attrs, nsDataType, QLatin1String("maxLength")).toInt();
            current->precision = attributeNs(attrs, nsRowset, QLatin1String("precision")).toInt();
            current->scale = attributeNs(attrs, nsRowset, QLatin1String("scale")).toInt();
            // Together with the next test, this keeps maxLength only for String and Binary
            // columns.
            if (current->type != TRowsetType::Number && current->type != TRowsetType::String
                && current->type != TRowsetType::Binary)
                current->maxLength = 0;
            if (current->type == TRowsetType::Number)
                current->maxLength = 0;
        } else if (ns == nsRowset && name == QLatin1String("data")) {
            // Whether or not the scanner takes over, the XML reader is left standing on the data
            // start tag.
            startScanner();
            return;
        }
    }
    // The input ran out before rs:data. A parse error is reported first; otherwise the missing
    // data part is reported.
    if (m_xml.hasError())
        fail(m_xml.errorString());
    fail(QStringLiteral("没有数据部分（rs:data）"));
}

int TRowsetReader::columnOf(QStringView attributeName, int expected) const
{
    // First tries the position after the previous attribute, so rows that list their attributes in
    // schema order match in one step; otherwise it searches linearly. Example: with expected 2 and
    // the name at index 2, it returns at once.
    if (expected < m_attributeNames.size() && m_attributeNames[expected] == attributeName)
        return expected;
    for (int i = 0; i < m_attributeNames.size(); ++i) {
        if (m_attributeNames[i] == attributeName)
            return i;
    }
    return -1;
}

QVariant TRowsetReader::parseValue(int column, QStringView text) const
{
    const TRowsetColumn& c = m_columns[column];
    bool ok = true;
    QVariant v;
    switch (c.type) {
    // String values are kept exactly, with no trimming.
    case TRowsetType::String: return text.toString();
    case TRowsetType::Int16:
    case TRowsetType::Int32:
    case TRowsetType::Int64: v = text.trimmed().toLongLong(&ok); break;
    case TRowsetType::Number:
        (void)text.trimmed().toDouble(&ok);
        v = text.trimmed().toString();
        break;
    case TRowsetType::Float: v = text.trimmed().toDouble(&ok); break;
    case TRowsetType::Boolean:
        // Accepts true, 1 or -1, and false or 0. The value is true only for the first group.
        ok = isTrue(text) || text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0
            || text == QLatin1String("0");
        v = isTrue(text);
        break;
    case TRowsetType::DateTime: {
        QString t = text.trimmed().toString();
        QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
        // A date-only text such as "2020-01-02" becomes midnight of that day.
        if (!dt.isValid())
            dt = QDateTime(QDate::fromString(t, Qt::ISODate), QTime(0, 0));
        ok = dt.isValid();
        v = dt;
        break;
    }
    case TRowsetType::Binary: {
        const QByteArray hex = text.toLatin1();
        for (const char ch : hex) {
            if (!std::isxdigit(static_cast<unsigned char>(ch)))
                ok = false;
        }
        // Every character must be a hex digit and their count must be even. Otherwise the value is
        // rejected.
        ok = ok && hex.size() % 2 == 0;
        v = QByteArray::fromHex(hex);
        break;
    }
    }
    // This error is EConvertError, not EPackageError, and it quotes at most 50 characters of the
    // text.
    if (!ok)
        throw EConvertError(QStringLiteral("数据文件第 %1 行：列“%2”的值“%3”不是%4类型。")
                                .arg(lineNumber())
                                .arg(c.name, text.left(50).toString(), RowsetTypeName(c.type)));
    return v;
}

QVariant TRowsetReader::value(int column, QByteArrayView text) const
{
    // A null data pointer means the attribute was absent, which gives NULL. An empty attribute has
    // a non-null pointer and goes on like any other text.
    if (!text.data())
        return QVariant();
    // The texts are decoded as UTF-8 bytes. String columns skip parseValue.
    if (m_columns[column].type == TRowsetType::String)
        return QString::fromUtf8(text);
    return parseValue(column, QString::fromUtf8(text));
}

// Up to the next row element (true) or the data part's end (false).
bool TRowsetReader::nextRowElement()
{
    while (!m_atEnd && !m_xml.atEnd()) {
        readNext();
        // The end of rs:data stops the search for good, and m_atEnd keeps later calls from reading
        // further.
        if (m_xml.isEndElement() && m_xml.namespaceUri() == nsRowset && m_xml.name() == QLatin1String("data")) {
            m_atEnd = true;
            break;
        }
        if (!m_xml.isStartElement())
            continue;
        // Rows may stand directly in rs:data or in its rs:insert block.
        if (m_xml.namespaceUri() != nsRow || m_xml.name() != QLatin1String("row"))
            continue;
        return true;
    }
    if (m_xml.hasError())
        fail(m_xml.errorString());
    return false;
}

bool TRowsetReader::readRowTexts(QVector<QByteArrayView>& texts)
{
    // After the end has been seen, every call returns false without reading.
    if (m_atEnd)
        return false;
    if (m_scanner) {
        switch (m_scanner->next(texts)) {
        case TRowsetScanner::TStep::Row: return true;
        case TRowsetScanner::TStep::End: m_atEnd = true; return false;
        case TRowsetScanner::TStep::Error:
            // fail throws, so the generic error below is reached only when no unknown column is
            // named.
            if (!m_scanner->unknownColumn().isEmpty())
                fail(QStringLiteral("数据行中有未定义的列“%1”").arg(QString::fromUtf8(m_scanner->unknownColumn())));
            fail(m_scanner->error());
        }
    }
    if (!nextRowElement())
        return false;
    // Columns without an attribute keep a null view, which value() turns into NULL.
    texts.fill(QByteArrayView(), m_columns.size());
    m_textScratch.resize(m_columns.size());
    readRowAttributes([&](int column, QStringView text) {
        // m_textScratch owns the UTF-8 bytes that the views point to, so the views stay valid only
        // until the next call.
        m_textScratch[column] = text.toUtf8();
        texts[column] =
            m_textScratch[column].isEmpty() ? QByteArrayView(kEmpty, 0) : QByteArrayView(m_textScratch[column]);
    });
    return true;
}

bool TRowsetReader::readRow(QVector<QVariant>& values)
{
    // In scanner mode the texts are converted through value(). Otherwise the values are parsed
    // straight from the XML attributes.
    if (m_scanner) {
        if (!readRowTexts(m_texts))
            return false;
        values.resize(m_columns.size());
        for (int i = 0; i < m_columns.size(); ++i)
            values[i] = value(i, m_texts[i]);
        return true;
    }
    if (!nextRowElement())
        return false;
    // Every row starts as all NULL, and only the attributes that are present overwrite it.
    values.fill(QVariant(), m_columns.size());
    readRowAttributes([&](int column, QStringView text) { values[column] = parseValue(column, text); });
    return true;
}

void TRowsetReader::readRowAttributes(const std::function<void(int, QStringView)>& take)
{
    const QXmlStreamAttributes attrs = m_xml.attributes();
    int expected = 0;
    for (const QXmlStreamAttribute& a : attrs) {
        // Attributes in a namespace carry no column value and are skipped.
        if (!a.namespaceUri().isEmpty())
            continue;
        const int column = columnOf(a.name(), expected);
        // An unknown plain attribute is an error, not ignored.
        if (column < 0)
            fail(QStringLiteral("数据行中有未定义的列“%1”").arg(a.name().toString()));
        take(column, a.value());
        // The next guess is the column after this one.
        expected = column + 1;
    }
}
