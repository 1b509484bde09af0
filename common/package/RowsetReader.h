#pragma once
#include "common/package/Rowset.h"

#include <QXmlStreamReader>

#include <functional>
#include <memory>

class QIODevice;
class TRowsetScanner;

// Reads a rowset data file row by row in any encoding its declaration names
// (GBK, UTF-8, ...). Namespaces are matched by their URIs. Throws
// EPackageError for a file that is not a rowset file (not well-formed, a
// document type declaration, an unknown column or type) and EConvertError
// for a value that does not fit its column.
class TRowsetReader {
public:
    // A file is mapped and its rows read straight from its bytes when it is
    // UTF-8 or GBK; other devices are read whole.
    explicit TRowsetReader(QIODevice* in);
    // The rows of a file's whole content held in memory (shared, not copied).
    explicit TRowsetReader(const QByteArray& content);
    ~TRowsetReader();
    TRowsetReader(const TRowsetReader&) = delete;
    TRowsetReader& operator=(const TRowsetReader&) = delete;
    const QVector<TRowsetColumn>& columns() const { return m_columns; }
    // The next row's values (NULL as an invalid QVariant); false at the end.
    bool readRow(QVector<QVariant>& values);
    // The next row's values as the UTF-8 texts the file holds (a view
    // without data for NULL), lasting until the next read; false at the
    // end. The texts are not checked against their columns' types: value()
    // does that.
    bool readRowTexts(QVector<QByteArrayView>& texts);
    // A text of readRowTexts as readRow gives it; throws EConvertError for a
    // text that does not fit the column.
    QVariant value(int column, QByteArrayView text) const;

private:
    void readSchema();
    void readNext();
    bool startScanner();
    [[noreturn]] void fail(const QString& what) const;
    qint64 lineNumber() const;
    QVariant parseValue(int column, QStringView text) const;
    int columnOf(QStringView attributeName, int expected) const;
    bool nextRowElement();
    // Hands each attribute of the row element to take, by its column; an
    // attribute of no column fails the read.
    void readRowAttributes(const std::function<void(int, QStringView)>& take);

    QXmlStreamReader m_xml;
    QIODevice* m_in = nullptr;
    QByteArray m_owned; // a device's whole content, when it is not mapped
    const char* m_bytes = nullptr;
    qint64 m_size = 0;
    qint64 m_fed = 0; // bytes handed to m_xml
    QString m_encoding; // as the declaration names it
    qint64 m_dataLine = 0; // line of the data part's start tag
    std::unique_ptr<TRowsetScanner> m_scanner;
    QVector<QByteArrayView> m_texts;
    QVector<QByteArray> m_textScratch;
    QVector<QVector<QPair<QString, QString>>> m_scopes; // namespace declarations of the open elements
    QVector<TRowsetColumn> m_columns;
    QStringList m_attributeNames;
    bool m_atEnd = false;
};
