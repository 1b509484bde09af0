#include "common/package/RowsetReader.h"

#include "common/package/PackageError.h"

#include <QDateTime>

#include <cctype>

namespace {

const QString nsSchema = QLatin1String(kRowsetNsSchema);
const QString nsDataType = QLatin1String(kRowsetNsDataType);
const QString nsRowset = QLatin1String(kRowsetNsRowset);
const QString nsRow = QLatin1String(kRowsetNsRow);

QStringView attributeNs(const QXmlStreamAttributes& a, const QString& ns, QLatin1String name)
{
    for (const QXmlStreamAttribute& at : a) {
        if (at.namespaceUri() == ns && at.name() == name)
            return at.value();
    }
    return {};
}

bool isTrue(QStringView v)
{
    return v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || v == QLatin1String("1")
        || v == QLatin1String("-1");
}

} // namespace

TRowsetReader::TRowsetReader(QIODevice* in) : m_xml(in) { readSchema(); }

void TRowsetReader::fail(const QString& what) const
{
    throw EPackageError(QStringLiteral("数据文件格式错误：%1（第 %2 行）。").arg(what).arg(m_xml.lineNumber()));
}

void TRowsetReader::readSchema()
{
    // Up to the start of rs:data, collecting the AttributeType elements.
    TRowsetColumn* current = nullptr;
    while (!m_xml.atEnd()) {
        m_xml.readNext();
        if (m_xml.tokenType() == QXmlStreamReader::DTD)
            fail(QStringLiteral("不允许文档类型声明"));
        if (!m_xml.isStartElement())
            continue;
        const QStringView ns = m_xml.namespaceUri();
        const QStringView name = m_xml.name();
        const QXmlStreamAttributes attrs = m_xml.attributes();
        if (ns == nsSchema && name == QLatin1String("AttributeType")) {
            TRowsetColumn column;
            const QString attributeName = attrs.value(QLatin1String("name")).toString();
            const QStringView realName = attributeNs(attrs, nsRowset, QLatin1String("name"));
            column.name = realName.isEmpty() ? attributeName : realName.toString();
            if (attributeName.isEmpty())
                fail(QStringLiteral("列没有名称"));
            const QStringView nullable = attributeNs(attrs, nsRowset, QLatin1String("nullable"));
            const QStringView maybeNull = attributeNs(attrs, nsRowset, QLatin1String("maybenull"));
            column.nullable = isTrue(nullable) || isTrue(maybeNull);
            m_attributeNames << attributeName;
            m_columns << column;
            current = &m_columns.last();
            // Some writers put the type on the AttributeType itself.
            const QStringView type = attributeNs(attrs, nsDataType, QLatin1String("type"));
            if (!type.isEmpty() && !RowsetTypeFromName(type.toString(), &current->type))
                fail(QStringLiteral("列“%1”的类型“%2”无法识别").arg(column.name, type.toString()));
        } else if (ns == nsSchema && name == QLatin1String("datatype") && current) {
            const QStringView type = attributeNs(attrs, nsDataType, QLatin1String("type"));
            if (!type.isEmpty() && !RowsetTypeFromName(type.toString(), &current->type))
                fail(QStringLiteral("列“%1”的类型“%2”无法识别").arg(current->name, type.toString()));
            current->maxLength = attributeNs(attrs, nsDataType, QLatin1String("maxLength")).toInt();
            current->precision = attributeNs(attrs, nsRowset, QLatin1String("precision")).toInt();
            current->scale = attributeNs(attrs, nsRowset, QLatin1String("scale")).toInt();
            if (current->type != TRowsetType::Number && current->type != TRowsetType::String
                && current->type != TRowsetType::Binary)
                current->maxLength = 0;
            if (current->type == TRowsetType::Number)
                current->maxLength = 0;
        } else if (ns == nsRowset && name == QLatin1String("data")) {
            return;
        }
    }
    if (m_xml.hasError())
        fail(m_xml.errorString());
    fail(QStringLiteral("没有数据部分（rs:data）"));
}

int TRowsetReader::columnOf(QStringView attributeName, int expected) const
{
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
        ok = isTrue(text) || text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0
            || text == QLatin1String("0");
        v = isTrue(text);
        break;
    case TRowsetType::DateTime: {
        QString t = text.trimmed().toString();
        QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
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
        ok = ok && hex.size() % 2 == 0;
        v = QByteArray::fromHex(hex);
        break;
    }
    }
    if (!ok)
        throw EConvertError(QStringLiteral("数据文件第 %1 行：列“%2”的值“%3”不是%4类型。")
                                .arg(m_xml.lineNumber())
                                .arg(c.name, text.left(50).toString(), RowsetTypeName(c.type)));
    return v;
}

bool TRowsetReader::readRow(QVector<QVariant>& values)
{
    while (!m_atEnd && !m_xml.atEnd()) {
        m_xml.readNext();
        if (m_xml.isEndElement() && m_xml.namespaceUri() == nsRowset && m_xml.name() == QLatin1String("data")) {
            m_atEnd = true;
            break;
        }
        if (!m_xml.isStartElement())
            continue;
        // Rows may stand directly in rs:data or in its rs:insert block.
        if (m_xml.namespaceUri() != nsRow || m_xml.name() != QLatin1String("row"))
            continue;
        values.fill(QVariant(), m_columns.size());
        const QXmlStreamAttributes attrs = m_xml.attributes();
        int expected = 0;
        for (const QXmlStreamAttribute& a : attrs) {
            if (!a.namespaceUri().isEmpty())
                continue;
            const int column = columnOf(a.name(), expected);
            if (column < 0)
                fail(QStringLiteral("数据行中有未定义的列“%1”").arg(a.name().toString()));
            values[column] = parseValue(column, a.value());
            expected = column + 1;
        }
        return true;
    }
    if (m_xml.hasError())
        fail(m_xml.errorString());
    return false;
}
