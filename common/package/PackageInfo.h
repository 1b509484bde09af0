#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

// The description that travels at the head of every data package: 17 texts
// in a fixed order. The document is read by position, not by element name,
// so installations that named the elements differently still exchange.
class TPackageInfo {
public:
    static constexpr int kFieldCount = 17;
    // The element names, in their fixed order.
    static const char* const kElementNames[kFieldCount];

    QString OrgName;
    QString OrgCode;
    QString DataType;
    QString TableNames;
    QString SendDate;
    QString ReportPeriod;
    QString ItemCount;
    QString LookupString;
    QString PartyMemberId;
    QString PartyMemberName;
    QString PartyMemberType;
    QString TransferDate;
    QString Sex;
    QString Born;
    QString Native;
    QString Nation;
    QString relationid;
    // The parsed form of TableNames.
    QStringList TableList;

    QString& field(int position);
    const QString& field(int position) const;

    void setTableList(QStringList list) { TableList = std::move(list); }

    // The document: GBK, declaration version 1.0, element "Root" with the 17
    // elements in order, CR LF line ends. When TableNames is empty it is
    // built from TableList joined with "+".
    QByteArray toDocument() const;
    // Reads a document by position (children after the 17th are ignored) and
    // rebuilds TableList from TableNames. Throws EPackageError when the
    // document is not well-formed; the fields are then left as they were.
    void fromDocument(const QByteArray& document);

    // Writes the document; EFOpenError when the file cannot be written.
    void SaveToFile(const QString& path) const;
    // Reads a document file; EFOpenError / EPackageError as above.
    void LoadFromFile(const QString& path);

    bool operator==(const TPackageInfo& other) const;
};

// TableNames split at every "+"; an empty text gives an empty list.
QStringList SplitTableNames(const QString& tableNames);
