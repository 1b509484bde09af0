#pragma once
// The template package of chosen reports: one rowset file per report-template
// table with the rows of those reports and their sub-tables, and one
// "<RPTID>.cll" file per sub-table that has a content. Received into another
// database, it replaces those reports with everything they hold.

#include "client/report/packages/RptPackageFiles.h"
#include "common/delivery/PackageTrust.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace RptTemplatePackageMessages {
inline const QString BadReportNumber = QStringLiteral("模板包中的报表编号“%1”不是4位数字，已拒绝。");
// %1 what the key is, %2 the key, %3 its greatest length.
inline const QString KeyTooLong = QStringLiteral("模板包中的%1“%2”超过%3个字符，已拒绝。");
} // namespace RptTemplatePackageMessages

// Refuses (EPackageError) a template archive whose signature does not verify.
void RefuseBadSignature(const TSignatureCheck& check);
// Refuses (EPackageError, the reason) what the verdict refuses.
void RefuseUntrusted(const PackageTrust::TVerdict& verdict);

// Refuses (EPackageError, KeyTooLong) the first key longer than length
// characters; what names the kind of key in the message.
void CheckKeyLengths(const QStringList& keys, qsizetype length, const QString& what);

// Whether the text is a report number: four digits.
bool IsReportNumber(const QString& classId);

// The tables of a template package, in the order their files are written.
const QStringList& RptTemplatePackageTables();

// "报表模板下发文件_" + "YYYY_M_d" + ".rar".
QString RptTemplatePackageName(const QDate& day);

// Every report of the database that can be issued: (CLASSID, NAME) by
// SORTID, CLASSID.
std::vector<std::pair<QString, QString>> ListIssuableReports(const QSqlDatabase& db);

struct TRptPackageSummary {
    int reports = 0;
    int subTables = 0;
    int contents = 0;
};

// Writes the package of the reports (CLASSIDs) to archivePath, reading every
// table in one transaction; the database is left as it was. Throws
// EPackageError or EDatabaseError.
TRptPackageSummary WriteRptTemplatePackage(const QSqlDatabase& db, const QStringList& classIds,
                                           const QString& archivePath, const QString& password);

// A template package read and checked for receiving.
class TRptTemplatePackage {
public:
    // Refuses (EPackageError, naming the file or the row) a package without
    // "RPTTEMPLATECLASS.XML", one whose report number is not four digits or
    // whose sub-table number or binding is longer than its column, one
    // holding any table or workbook file other than the template tables and
    // the sub-tables' contents (entries of neither form are passed over
    // unread), a malformed rowset, a sub-table of a report the package does
    // not hold, and a design row, measure binding or content of a sub-table
    // it does not hold. Refuses an archive whose signature does not verify
    // (the archive was changed after it was signed).
    static TRptTemplatePackage Read(const QString& archivePath, const QString& password);

    // Who signed the archive, judged by this installation's pins and its
    // demand for signatures (PackageTrust::JudgeUnnamed), to be shown before
    // receiving. Throws EDatabaseError.
    PackageTrust::TVerdict Trust(const QSqlDatabase& db) const;

    // (CLASSID, NAME) of the reports, in the file's order.
    std::vector<std::pair<QString, QString>> Reports() const;
    const QStringList& ClassIds() const { return m_classIds; }
    // The sub-tables of this database that receiving would replace.
    QStringList ExistingSubTables(const QSqlDatabase& db) const;
    // Deletes the reports, their sub-tables and every design row of those,
    // then inserts the package's rows (columns matched by name, values bound;
    // a sub-table's content from its ".cll" file when there is one), all in
    // one transaction; refused first (EPackageError) when Trust refuses.
    void Receive(const QSqlDatabase& db) const;

private:
    TRptPackageContents m_contents;
    TSignatureCheck m_signature;
    QStringList m_classIds;
};
