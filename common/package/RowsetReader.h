#pragma once
#include "common/package/Rowset.h"

#include <QXmlStreamReader>

class QIODevice;

// Reads a rowset data file row by row in any encoding its declaration names
// (GBK, UTF-8, ...). Namespaces are matched by their URIs. Throws
// EPackageError for a file that is not a rowset file (not well-formed, a
// document type declaration, an unknown column or type) and EConvertError
// for a value that does not fit its column.
class TRowsetReader {
public:
    explicit TRowsetReader(QIODevice* in);
    const QVector<TRowsetColumn>& columns() const { return m_columns; }
    // The next row's values (NULL as an invalid QVariant); false at the end.
    bool readRow(QVector<QVariant>& values);

private:
    void readSchema();
    void fail(const QString& what) const;
    QVariant parseValue(int column, QStringView text) const;
    int columnOf(QStringView attributeName, int expected) const;

    QXmlStreamReader m_xml;
    QVector<TRowsetColumn> m_columns;
    QStringList m_attributeNames;
    bool m_atEnd = false;
};
