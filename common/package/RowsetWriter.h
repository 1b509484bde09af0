#pragma once
#include "common/package/Rowset.h"

class QIODevice;

// Writes a rowset data file row by row (GBK, characters GBK cannot hold as
// character references). Throws EConvertError for a value that does not fit
// its column's type or holds a character no XML file can carry.
class TRowsetWriter {
public:
    TRowsetWriter(QIODevice* out, QVector<TRowsetColumn> columns);
    void writeRow(const QVector<QVariant>& values);
    // Closes the document; nothing may be written afterwards.
    void finish();

private:
    void flush(bool force);
    QString formatValue(int column, const QVariant& value) const;

    QIODevice* m_out;
    QVector<TRowsetColumn> m_columns;
    QStringList m_attributeNames; // as written in the rows
    QString m_buffer;
    bool m_finished = false;
};
