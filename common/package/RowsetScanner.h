#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QVector>

// Reads the rows of a rowset file's data part straight from its bytes
// (UTF-8 or GBK), without a general XML reader: each row's attribute values
// come out as UTF-8 with references undone and attribute white space
// normalised, as an XML reader gives them. Comments, processing
// instructions, CDATA sections, text and other elements between the rows are
// passed over; namespace declarations inside the data part are honoured. A
// part that is not well-formed (unclosed or crossed tags, a bad reference, a
// repeated attribute, a control character, the end of the file before the
// data part's end tag) is an error.
class TRowsetScanner {
public:
    enum class TEncoding { Utf8, Gbk };
    enum class TStep { Row, End, Error };

    // bytes: the file after the data part's start tag. dataName: that
    // element's qualified name; scope: the namespace declarations in force
    // there (prefix -> URI, the default namespace under an empty prefix);
    // attributeNames: the columns' attribute names. All in the file's
    // encoding.
    TRowsetScanner(QByteArrayView bytes, TEncoding encoding, QByteArray dataName, QHash<QByteArray, QByteArray> scope,
                   QVector<QByteArray> attributeNames, QByteArray rowNamespace);

    // The next row: values[i] the column's UTF-8 text, or a view without
    // data for an absent attribute; the views last until the next call.
    // Error: error() says why; an unknown attribute sets unknownColumn().
    TStep next(QVector<QByteArrayView>& values);
    const QString& error() const { return m_error; }
    const QByteArray& unknownColumn() const { return m_unknownColumn; }
    // Lines (LF) from the start of the bytes to where reading stopped.
    qint64 linesRead() const;

private:
    struct TAttribute {
        QByteArrayView name;
        const char* value; // raw, between the quotes
        qsizetype size;
    };
    struct TOpen {
        QByteArrayView name;
        qsizetype declarations; // m_declared size before this element's own
    };

    bool failed(const QString& what);
    bool skipPast(QByteArrayView terminator);
    bool readName(QByteArrayView& name);
    bool readTag(QByteArrayView& name, bool& empty);
    bool readEndTag();
    QByteArray namespaceOf(QByteArrayView qualifiedName, bool& known) const;
    bool decode(const char* p, qsizetype size, QByteArray& out);
    bool appendReference(const char*& p, const char* end, QByteArray& out);
    void appendGbk(unsigned char lead, unsigned char trail, QByteArray& out);

    const char* m_begin;
    const char* m_p;
    const char* m_end;
    TEncoding m_encoding;
    QByteArray m_dataName;
    QByteArray m_rowNamespace;
    QVector<QPair<QByteArray, QByteArray>> m_declared; // prefix -> URI, later ones win
    QVector<QByteArray> m_attributeNames;
    QVector<TOpen> m_open;
    QVector<TAttribute> m_attributes;
    QVector<QByteArray> m_scratch; // per column, decoded values
    QString m_error;
    QByteArray m_unknownColumn;
    bool m_done = false;
};
