#pragma once
#include "common/package/Rowset.h"

#include <QByteArrayView>

class QIODevice;

// Writes a rowset data file row by row (GBK, characters GBK cannot hold as
// character references). Throws EConvertError for a value that does not fit
// its column's type or holds a character no XML file can carry.
class TRowsetWriter {
public:
    TRowsetWriter(QIODevice* out, QVector<TRowsetColumn> columns);
    void writeRow(const QVector<QVariant>& values);

    // A row given value by value, the same bytes as writeRow: beginRow,
    // then the values that are not NULL in column order, then endRow.
    void beginRow();
    // A value already in its written form as UTF-8 (a text, or an integer
    // in plain decimal).
    void writeText(int column, QByteArrayView utf8);
    void writeValue(int column, const QVariant& value);
    void endRow();

    // Closes the document; nothing may be written afterwards.
    void finish();

private:
    void flush(bool force);
    QString formatValue(int column, const QVariant& value) const;
    void beginValue(int column);
    void appendEscaped(int column, QStringView text);

    QIODevice* m_out;
    QVector<TRowsetColumn> m_columns;
    QStringList m_attributeNames; // as written in the rows
    QVector<QByteArray> m_attributeStarts; // " NAME='"
    QByteArray m_buffer; // GBK
    QString m_scratch;
    bool m_finished = false;
};
