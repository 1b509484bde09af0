#pragma once
// The roster window of the record managers: the kind's roster templates with
// their columns, one sheet per branch on request, the made roster in a
// workbook view with printing, and the xlsx export written straight from the
// database row by row. Only the sheet shown holds its rows; the others'
// come from the roster's working file when shown. The roster is filled on a worker thread; the window
// shows the progress, keeps its commands off meanwhile and can stop it. Only
// this window's thread touches its widgets: the worker fills a workbook of
// its own, which is shown when it is done.
#include "client/report/roster/Roster.h"

#include <QDialog>
#include <QSqlDatabase>

#include <memory>
#include <thread>

class QCheckBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class TCell;
class TCellFormatBar;
class TRosterFiller;
class TSQLBuilder;
class TWorkbook;
struct TRosterResult;

class TFmPt_main : public QDialog {
    Q_OBJECT
public:
    // The kind ("PartyMember", ...) and the caller's list builder, whose
    // conditions the roster keeps.
    TFmPt_main(QSqlDatabase db, QString kind, std::unique_ptr<TSQLBuilder> listBuilder, QWidget* parent = nullptr);
    ~TFmPt_main() override;

    // Starts the roster of the selected template; false when it cannot
    // start (the user was told why).
    bool PrintRoster();
    void StopRoster();
    bool IsFilling() const { return m_worker.joinable() && !m_done; }
    // Where "导出Excel" writes (ProgramPath("信息输出/名册") unless set).
    void SetExportFolder(const QString& folder) { m_exportFolder = folder; }
    // The selected template's roster written there as an xlsx file straight
    // from the database, row by row; the written file, empty on failure.
    QString ExportRoster();
    // A hook the worker calls after each batch (tests stop at a known point).
    void SetBatchHook(std::function<void(qint64)> hook) { m_batchHook = std::move(hook); }

    QListWidget* lstTemplates = nullptr;
    QListWidget* lstColumns = nullptr;
    QCheckBox* chkBranch = nullptr;
    QPushButton* btnPrint = nullptr;
    QPushButton* btnStop = nullptr;
    QPushButton* btnExport = nullptr;
    QPushButton* btnPrintSheet = nullptr;
    // The kind's templates: a new one, deleting one, choosing, moving and
    // saving its columns.
    QPushButton* btnNewTemplate = nullptr; // "新模板"
    QPushButton* btnDeleteTemplate = nullptr; // "删除模板"
    QPushButton* btnChooseColumns = nullptr; // "选择信息项"
    QPushButton* btnColumnUp = nullptr; // "上移"
    QPushButton* btnColumnDown = nullptr; // "下移"
    QPushButton* btnSaveColumns = nullptr; // "保存"
    QProgressBar* pbRoster = nullptr;
    QLabel* labStatus = nullptr;
    TCell* Cell = nullptr;
    // Font, size, style and alignment of the selected cells, and the page
    // setup: kept by printing and by "导出Excel".
    TCellFormatBar* FormatBar = nullptr;

signals:
    void rosterFinished();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void loadTemplates(const QString& select = {});
    // The plan of the selected template; false when there is none (the user
    // was told why).
    bool planSelected(TRosterPlan& plan);
    QString currentTemplateName() const;
    QString currentTemplate() const;
    void newTemplate();
    void deleteTemplate();
    void chooseColumns();
    void moveColumn(int step);
    void saveColumns();
    void showColumns();
    void setCommandsEnabled(bool enabled);
    void progress(qint64 done, qint64 total, const QString& section);
    void finished(std::shared_ptr<TWorkbook> book, std::shared_ptr<TRosterResult> result, QString error);
    void joinWorker();
    void showSheet(int sheet);

    QSqlDatabase m_db;
    QString m_kind;
    std::unique_ptr<TSQLBuilder> m_listBuilder;
    std::shared_ptr<TRosterFiller> m_filler;
    // The filler of the roster shown, whose working file holds the rows of
    // every sheet: a sheet's rows are laid in when it is shown.
    std::shared_ptr<TRosterFiller> m_shownFiller;
    std::function<void(qint64)> m_batchHook;
    std::thread m_worker;
    bool m_done = true;
    QString m_exportFolder;
    // The template whose roster is being made, and the one whose roster the
    // window shows (empty: none); the export keeps what the clerk sees.
    QString m_fillingTemplate;
    QString m_shownTemplate;
    QList<TRosterColumn> m_columns; // the current template's columns as edited
};

// Opens the roster window of the kind over a copy of the list's builder.
void RunRoster(QWidget* parent, QSqlDatabase db, const QString& kind, const TSQLBuilder& listBuilder);
