/*
 * Writes a rowset data file in GBK. The constructor builds the XML declaration and a schema with
 * one attribute type per column into a buffer; each row is then appended as an empty z:row element
 * whose attributes hold the non-NULL values, and finish closes the document. Output collects in
 * m_buffer and goes to the device whenever a finished row leaves it at 256 KiB or more, and always
 * on finish. Rows are written either whole through writeRow or piece by piece through beginRow,
 * then writeValue or writeText per column, then endRow; nothing may be written after finish.
 */
#include "common/package/RowsetWriter.h"

#include "common/package/GbkText.h"
#include "common/package/PackageError.h"

#include <QDateTime>
#include <QIODevice>
#include <QRegularExpression>

namespace {

// The size is checked only at row ends, so the buffer can grow past this by up to one row.
constexpr qsizetype kFlushBytes = 256 * 1024;

bool isSimpleName(const QString& name)
{
    static const QRegularExpression simple(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return simple.match(name).hasMatch();
}

} // namespace

TRowsetWriter::TRowsetWriter(QIODevice* out, QVector<TRowsetColumn> columns) : m_out(out), m_columns(std::move(columns))
{
    QString head = QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n"
                                  "<xml xmlns:s='%1'\r\n\txmlns:dt='%2'\r\n\txmlns:rs='%3'\r\n\txmlns:z='%4'>\r\n"
                                  "<s:Schema id='RowsetSchema'>\r\n"
                                  "\t<s:ElementType name='row' content='eltOnly' rs:updatable='true'>\r\n")
                       .arg(QLatin1String(kRowsetNsSchema), QLatin1String(kRowsetNsDataType),
                            QLatin1String(kRowsetNsRowset), QLatin1String(kRowsetNsRow));
    for (int i = 0; i < m_columns.size(); ++i) {
        const TRowsetColumn& c = m_columns[i];
        // A name that is no plain XML name travels as rs:name beside a
        // stand-in attribute name.
        const QString attribute = isSimpleName(c.name) ? c.name : QStringLiteral("c%1").arg(i);
        m_attributeNames << attribute;
        // The attribute openings are built once; a simple name is ASCII, so Latin-1 gives its
        // exact bytes.
        m_attributeStarts << " " + attribute.toLatin1() + "='";
        head += QStringLiteral("\t\t<s:AttributeType name='%1'").arg(attribute);
        if (attribute != c.name) {
            head += QStringLiteral(" rs:name='");
            if (!AppendXmlEscaped(head, c.name))
                throw EConvertError(QStringLiteral("列名“%1”含有不能写入文件的字符。").arg(c.name));
            head += u'\'';
        }
        // rs:number counts columns from 1.
        head += QStringLiteral(" rs:number='%1'").arg(i + 1);
        if (c.nullable)
            head += QStringLiteral(" rs:nullable='true'");
        head +=
            QStringLiteral(" rs:writeunknown='true'>\r\n\t\t\t<s:datatype dt:type='%1'").arg(RowsetTypeName(c.type));
        if (c.type == TRowsetType::Number)
            head += QStringLiteral(" rs:dbtype='numeric' dt:maxLength='19' rs:scale='%1' rs:precision='%2'")
                        .arg(c.scale)
                        .arg(c.precision);
        else if (c.maxLength > 0)
            head += QStringLiteral(" dt:maxLength='%1'").arg(c.maxLength);
        head += QStringLiteral("/>\r\n\t\t</s:AttributeType>\r\n");
    }
    head += QStringLiteral("\t\t<s:extends type='rs:rowbase'/>\r\n\t</s:ElementType>\r\n</s:Schema>\r\n<rs:data>\r\n");
    AppendXmlToGbk(m_buffer, head);
}

QString TRowsetWriter::formatValue(int column, const QVariant& value) const
{
    const TRowsetColumn& c = m_columns[column];
    bool ok = true;
    QString text;
    switch (c.type) {
    // Strings are passed through as they are; escaping, and the check for characters XML cannot
    // hold, happen in appendEscaped.
    case TRowsetType::String: return value.toString();
    case TRowsetType::Int16:
    case TRowsetType::Int32:
    case TRowsetType::Int64: text = QString::number(value.toLongLong(&ok)); break;
    case TRowsetType::Number:
        text = value.toString().trimmed();
        (void)value.toString().toDouble(&ok);
        break;
    // 17 significant digits are enough for any double to read back as the same value.
    case TRowsetType::Float: text = QString::number(value.toDouble(&ok), 'g', 17); break;
    case TRowsetType::Boolean: return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case TRowsetType::DateTime: {
        const QDateTime dt = value.toDateTime();
        ok = dt.isValid();
        // Milliseconds appear only when they are not zero: 12:30:05.250 gives ...T12:30:05.250,
        // while 12:30:05.000 gives ...T12:30:05.
        text = dt.toString(dt.time().msec() ? QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")
                                            : QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        break;
    }
    // Binary values are written as uppercase hex, two characters per byte.
    case TRowsetType::Binary: return QString::fromLatin1(value.toByteArray().toHex().toUpper());
    }
    if (!ok)
        throw EConvertError(
            QStringLiteral("列“%1”的值“%2”不是%3类型。").arg(c.name, value.toString(), RowsetTypeName(c.type)));
    return text;
}

void TRowsetWriter::writeRow(const QVector<QVariant>& values)
{
    if (values.size() != m_columns.size())
        throw EConvertError(
            QStringLiteral("数据行有 %1 个值，数据文件有 %2 列。").arg(values.size()).arg(m_columns.size()));
    beginRow();
    for (int i = 0; i < values.size(); ++i) {
        // An invalid QVariant stands for NULL and writes no attribute, which a reader reads back
        // as absent.
        if (values[i].isValid()) // NULL: no attribute
            writeValue(i, values[i]);
    }
    endRow();
}

void TRowsetWriter::beginRow()
{
    Q_ASSERT(!m_finished);
    m_buffer += "\t<z:row";
}

void TRowsetWriter::beginValue(int column) { m_buffer += m_attributeStarts[column]; }

void TRowsetWriter::appendEscaped(int column, QStringView text)
{
    // The text is escaped into a reused scratch buffer first and then converted to GBK after the
    // attribute's opening text; the closing quote is added here.
    m_scratch.resize(0);
    if (!AppendXmlEscaped(m_scratch, text))
        throw EConvertError(QStringLiteral("列“%1”的值含有不能写入 XML 文件的控制字符。").arg(m_columns[column].name));
    AppendXmlToGbk(m_buffer, m_scratch);
    m_buffer += '\'';
}

void TRowsetWriter::writeText(int column, QByteArrayView utf8)
{
    beginValue(column);
    // Text that is valid UTF-8 goes straight to GBK; only text that is not valid UTF-8 takes the
    // QString path through appendEscaped.
    switch (AppendUtf8AsXmlGbk(m_buffer, utf8)) {
    case TXmlTextResult::Written: m_buffer += '\''; return;
    case TXmlTextResult::NotXmlChar:
        throw EConvertError(QStringLiteral("列“%1”的值含有不能写入 XML 文件的控制字符。").arg(m_columns[column].name));
    case TXmlTextResult::NotUtf8: appendEscaped(column, QString::fromUtf8(utf8)); return;
    }
}

void TRowsetWriter::writeValue(int column, const QVariant& value)
{
    const QString text = formatValue(column, value);
    beginValue(column);
    appendEscaped(column, text);
}

void TRowsetWriter::endRow()
{
    m_buffer += "/>\r\n";
    // A row end is the only point at which the buffer may be written out before finish.
    flush(false);
}

void TRowsetWriter::finish()
{
    // finish may be called again; the second call writes nothing.
    if (m_finished)
        return;
    m_buffer += "</rs:data>\r\n</xml>\r\n";
    flush(true);
    m_finished = true;
}

void TRowsetWriter::flush(bool force)
{
    if (!force && m_buffer.size() < kFlushBytes)
        return;
    // A short write throws and leaves the buffer as it was.
    if (m_out->write(m_buffer) != m_buffer.size())
        throw EFOpenError(QStringLiteral("写入数据文件失败（%1）。").arg(m_out->errorString()));
    m_buffer.resize(0);
}
