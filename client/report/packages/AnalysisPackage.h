#pragma once
// The package of chosen analysis templates: "RPTALLFETCH.XML",
// "RPTALLFETCHCOND.XML", "RPTALLFETCHCONDELE.XML" with the templates, their
// items and the items' formula elements, and one "<CLASSID>.cll" file per
// template that has a drawn table. Received into another database, it
// replaces those templates with their items and elements.

#include "client/report/packages/RptPackageFiles.h"
#include "common/delivery/PackageTrust.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

const QStringList& AnalysisPackageTables();
// "分析表模板下发文件_" + "YYYY_M_d" + ".rar".
QString AnalysisPackageName(const QDate& day);

// Writes the package of the templates (CLASSIDs); returns how many ".cll"
// files it holds. Throws EPackageError or EDatabaseError.
int WriteAnalysisPackage(const QSqlDatabase& db, const QStringList& classIds, const QString& archivePath,
                         const QString& password);

class TAnalysisPackage {
public:
    // Refuses (EPackageError) a package without one of the three files, with
    // any other table or workbook file (entries of neither form are passed
    // over unread), a malformed rowset, an item of a template the package
    // does not hold, an element of an item it does not hold, and a content
    // of a template it does not hold. Refuses an archive whose signature
    // does not verify.
    static TAnalysisPackage Read(const QString& archivePath, const QString& password);

    // Who signed the archive (PackageTrust::JudgeUnnamed), to be shown
    // before receiving. Throws EDatabaseError.
    PackageTrust::TVerdict Trust(const QSqlDatabase& db) const;

    // (CLASSID, TMPNAME) in the file's order.
    std::vector<std::pair<QString, QString>> Templates() const;
    const QStringList& ClassIds() const { return m_classIds; }
    // The templates of this database that receiving would replace.
    QStringList ExistingTemplates(const QSqlDatabase& db) const;
    // Replaces the templates with their items and elements in one
    // transaction. Refused when an item of the package has the identity of
    // an item of another template here, and first when Trust refuses.
    void Receive(const QSqlDatabase& db) const;

private:
    TRptPackageContents m_contents;
    TSignatureCheck m_signature;
    QStringList m_classIds;
    QStringList m_conIds;
};
