#pragma once
// Rosters: tables of chosen information items, one row per record, made from
// a roster template's columns and the caller's list conditions into workbook
// sheets. The statement comes from the SQL builder; the sheets are filled on
// a worker thread over a connection of its own, so the window stays
// responsive, can show the progress and can stop the work.
#include "common/database/PgParams.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class TSQLBuilder;
class TWorkbook;
class TRosterSink;
class TRosterSpool;

namespace RosterMessages {
inline const QString NoTemplates = QStringLiteral("模板列表中没有模板，请先通过使用“增加模板”按钮增加");
inline const QString NoColumns =
    QStringLiteral("模板项目为空,无法打印,请选择有项目模板或使用“增加项目”按钮增加打印项目");
inline const QString NoRecords = QStringLiteral("没有查到任何数据，无法打印预览名册");
inline const QString Preparing = QStringLiteral("正在准备创建名册．．．");
inline const QString Making = QStringLiteral("正在创建名册:");
inline const QString Stopping = QStringLiteral("名册生成正过程正在中止...");
inline const QString AskStop = QStringLiteral("后台生成名册还未完成，现在要中止生成么？");
} // namespace RosterMessages

// The roster kinds and their captions ("PartyMember" -> "打印党员名册").
QString RosterKindCaption(const QString& kind);
bool IsOrgRosterKind(const QString& kind); // organizations (D01) rather than persons

struct TRosterTemplate {
    QString Class; // STDDCLASS
    QString Title;
    int SortId = 0;
};

struct TRosterColumn {
    QString Caption;
    QString Table;
    QString Field;
    bool OrderBy = false;
};

QList<TRosterTemplate> RosterTemplates(const QSqlDatabase& db, const QString& kind);
QList<TRosterColumn> RosterColumns(const QSqlDatabase& db, const QString& templateClass);

// At most this many records stand on one sheet; a longer roster goes on
// over further sheets of the same name.
inline constexpr int RosterRowsPerSheet = 60000;

// A sheet label that xlsx accepts: "No." number "_" name, with every
// character xlsx forbids in a sheet name (: / \ ? * [ ]), "!" and blanks
// removed, at most 31 characters.
QString RosterSheetLabel(int number, const QString& name);

// The title over a section's rows: its name and "名册" (a name that ends in
// "名册" already, such as the template's title, stands alone).
QString RosterSheetTitle(const QString& name);

// One group of records that gets its own sheets: the whole list, or one
// branch.
struct TRosterSection {
    QString Name; // the sheet name before the label rules
    QString Code; // the branch code, empty for the whole list
    QString Sql;
    QString CountSql; // its number of records; empty counts Sql's rows
};

struct TRosterPlan {
    QString Title; // the template's title
    QStringList Captions;
    QList<TRosterSection> Sections;
};

// The statement of the roster from a copy of the caller's builder (its
// conditions kept, its fields and sorts replaced by the template's columns,
// sorted by the columns marked for ordering), and with perBranch one
// section for every branch (D0121 '631' or '632') whose subtree holds
// records. Throws EVarnelError with NoColumns for a template without
// columns, with NoRecords when there is no branch to print.
TRosterPlan PlanRoster(const QSqlDatabase& db, const TSQLBuilder& listBuilder, const QString& kind,
                       const TRosterTemplate& rosterTemplate, bool perBranch);

// What a fill came to.
struct TRosterResult {
    bool Cancelled = false;
    qint64 Records = 0;
    QStringList SplitSections; // sections that ran over more than one sheet
    QString Notice() const; // the text to tell the user about split sections; empty when none
};

// Fills the sheets of a plan into a workbook, on the calling thread, over a
// connection of its own taken from the pool. The roster is read once, in
// one snapshot; every sheet gets its head, size and widths, but only one
// sheet holds its rows at a time: the rows of every sheet are kept in a
// working file of the temporary folder, and LoadSheet lays a sheet's rows
// in (the others' dropped), so the memory taken is that of one sheet
// whatever the number of records. Progress reports the records
// written and the total; the stop flag is read between batches of rows.
// Throws EDatabaseError when a statement fails and EVarnelError with
// NoRecords when no section has records.
class TRosterFiller {
public:
    using TProgress = std::function<void(qint64 done, qint64 total, const QString& section)>;
    TRosterFiller(TPgParams params, TRosterPlan plan);
    void SetProgress(TProgress progress) { m_progress = std::move(progress); }
    // Called on the worker after each batch (a seam for stopping at a known
    // point).
    void SetBatchHook(std::function<void(qint64 done)> hook) { m_batchHook = std::move(hook); }
    void Stop() { m_stop = true; }
    bool StopRequested() const { return m_stop; }
    // The roster's sheets, the first with its rows.
    TRosterResult Fill(TWorkbook& book);
    // After Fill, the rows of that sheet laid into the same workbook (the
    // cells of the other sheets' rows dropped, with any formats they were
    // given); nothing when they are there. Throws EFOpenError when the
    // working file cannot be read.
    void LoadSheet(TWorkbook& book, int sheet);
    // The sheet whose rows the workbook holds; -1 before Fill.
    int LoadedSheet() const { return m_loaded; }
    // After Fill: the roster written to an xlsx file, each sheet's head,
    // widths and page set-up as the workbook has them, its rows from the
    // working file in the plain format.
    void WriteLoadedXlsx(const TWorkbook& book, const QString& path);
    // The same sheets straight into an xlsx file, each row written as it is
    // read: the memory taken is the same whatever the number of records.
    // Raises EFOpenError when the file cannot be written; a stopped or
    // failed roster leaves an earlier file as it was.
    TRosterResult WriteXlsx(const QString& path);
    static constexpr int BatchRows = 2000;

private:
    TRosterResult fill(TRosterSink& sink);
    // Calls row(cells, count) for each row of the sheet in the working file.
    template <class Row> void readSheet(int sheet, Row&& row);

    std::shared_ptr<TRosterSpool> m_spool;
    int m_loaded = -1;

    TPgParams m_params;
    TRosterPlan m_plan;
    TProgress m_progress;
    std::function<void(qint64)> m_batchHook;
    std::atomic<bool> m_stop{false};
};
