#pragma once
// Reports ("套表", four-digit CLASSID) and their sub-tables (eight-digit
// RPTID: the report's number, two digits of sequence, then "00" for the
// main statistical table and anything else for a roster), as this
// installation makes them: owner marker "zelk", VERSION "1".
//
// Checks return the first problem in the order the dialogs show them; the
// changes each run in one transaction. Every value is a bound parameter.

#include "common/errors/VarnelError.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// A change refused for a reason the user can act on; nothing was changed.
VARNEL_ERROR_KIND(ERptRefused, EVarnelError)

inline constexpr char RptOwnerMarker[] = "zelk";
inline constexpr int RptFirstLocalNumber = 3100;

// One report between the dialog and the list.
struct TRptModelRecord {
    QString CLASSID;
    QString NAME;
    QString REMARKS;
    QString MAINTITLE;
    QString SUBTITLE;
    QString MAKERONE;
    QString MAKERTWO;
    QString MAKETIME; // "yyyy-MM-dd" in the dialog, empty when not given
    QString FILLINRANGE;
    QString SECRETLEVEL;
};

// The field a problem concerns, for the dialog's focus.
enum class TRptField { None, Number, Name, MainTitle, MakeTime };

struct TRptProblem {
    QString message;
    TRptField field = TRptField::None;
};

// One sub-table of a report as the list shows it.
struct TRptSubTable {
    QString RptId;
    QString Name;
    QString KindLabel; // "手添表", "直统表", "其他表"
    QString ClassId;
    QString SubNumber; // the last four digits
    QString TempType; // "2" when the attribute row is missing
    int DataSource = 0;
};

// "党员统计", "申请人统计", "党组织统计", "单位统计" by DATASOURCE 0..3.
QStringList RptDataSourceNames();
QString RptKindLabel(const QString& tempType);
// The reserved-number message.
QString RptReservedNumberMessage();
// "yyyy-MM-dd" (also "yyyy-M-d") into "yyyy年MM月dd日"; empty stays empty;
// nullopt for a text that is no date.
std::optional<QString> RptMakeTimeText(const QString& dialogText);
// The reverse for loading: "yyyy年MM月dd日" into "yyyy-MM-dd".
QString RptDialogMakeTime(const QString& stored);

class TRptTemplateStore {
public:
    explicit TRptTemplateStore(QSqlDatabase db) : m_db(std::move(db)) { }
    const QSqlDatabase& Database() const { return m_db; }

    // The reports made here: (CLASSID, NAME) by CLASSID.
    std::vector<std::pair<QString, QString>> ListReports() const;
    TRptModelRecord LoadReport(const QString& classId) const;

    // The dialog's checks on "确  定", in their order; the duplicate checks
    // read the database.
    std::optional<TRptProblem> CheckReport(const TRptModelRecord& record, bool adding) const;
    // Insert or update in one transaction; raises ERptRefused with the
    // dialog's failure message (the cause is in nested()).
    void InsertReport(const TRptModelRecord& record);
    void UpdateReport(const TRptModelRecord& record);
    // Refused while the report lists sub-tables.
    void DeleteReport(const QString& classId, const QString& name);

    std::vector<TRptSubTable> ListSubTables(const QString& classId) const;
    // The sub-table dialog's checks; existing holds the full numbers of the
    // report's sub-tables, oldNumber the renamed one's (empty when adding).
    std::optional<TRptProblem> CheckSubTable(const QString& classId, const QString& subNumber, const QString& name,
                                             const QStringList& existing, const QString& oldNumber) const;
    // The RPTTEMPLATE row and its attribute row, in one transaction.
    void AddSubTable(const QString& classId, const QString& subNumber, const QString& name, int dataSource);
    // Moves every row that belongs to or refers to the sub-table to the new
    // number, and sets its name and statistics kind, in one transaction.
    void RenumberSubTable(const QString& oldId, const QString& newId, const QString& name, int dataSource);
    // Deletes the sub-table with every row that belongs to it, in one
    // transaction. Refused while other sub-tables' formulas or rules or an
    // analysis template's fetch conditions refer to it.
    void DeleteSubTable(const QString& rptId);

    // Template contents; empty when the row has none.
    QByteArray TemplateContent(const QString& rptId) const;
    void SetTemplateContent(const QString& rptId, const QByteArray& content);
    // Analysis templates (FETCHTYPE "4"): (CLASSID, TMPNAME) by SORTID.
    std::vector<std::pair<QString, QString>> ListAnalysisTemplates() const;
    QByteArray AnalysisContent(const QString& classId) const;

private:
    int countOf(const QString& sql, const QVariantList& binds) const;

    QSqlDatabase m_db;
};
