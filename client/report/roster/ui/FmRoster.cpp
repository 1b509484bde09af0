/*
 * Runs the roster window for one kind. The kind's templates are listed with their columns, which
 * the user can choose, reorder and save. Printing plans the roster from the selected template and
 * the caller's list builder, then fills a fresh workbook on a worker thread. The worker sends
 * progress and its result back through queued calls guarded by a QPointer, so widgets are touched
 * only on the window's thread, and a call arriving after the window is gone does nothing. When a
 * fill succeeds its workbook replaces the view's, and its filler is kept so other sheets get their
 * rows when they are shown.
 */
#include "client/report/roster/ui/FmRoster.h"

#include "client/query/SQLBuilder.h"
#include "client/report/roster/Roster.h"
#include "client/report/roster/RosterTemplates.h"
#include "client/report/roster/ui/FmRosterColumns.h"
#include "client/report/workbook/Workbook.h"
#include "client/report/workbook/view/Cell.h"
#include "client/report/workbook/view/CellFormatBar.h"
#include "client/report/workbook/view/CellPrinting.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/OpenStructure.h"
#include "common/config/ProgramDir.h"
#include "common/database/QtConnection.h"
#include "common/errors/VarnelError.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QVBoxLayout>

TFmPt_main::TFmPt_main(QSqlDatabase db, QString kind, std::unique_ptr<TSQLBuilder> listBuilder, QWidget* parent)
    : QDialog(parent), m_db(db), m_kind(std::move(kind)), m_listBuilder(std::move(listBuilder))
{
    // Widgets are created first; the layouts and signal connections below refer to them, so this
    // order must hold.
    setWindowTitle(RosterKindCaption(m_kind));
    resize(1000, 700);
    lstTemplates = new QListWidget(this);
    lstColumns = new QListWidget(this);
    chkBranch = new QCheckBox(QStringLiteral("分支部打 印"), this);
    // Per-branch sheets are offered only for kinds that are not organization rosters;
    // setCommandsEnabled keeps this rule each time it re-enables the commands.
    chkBranch->setEnabled(!IsOrgRosterKind(m_kind));
    btnPrint = new QPushButton(QStringLiteral("打印"), this);
    btnStop = new QPushButton(QStringLiteral("中止"), this);
    btnExport = new QPushButton(QStringLiteral("导出Excel"), this);
    btnPrintSheet = new QPushButton(QStringLiteral("打印当前页"), this);
    pbRoster = new QProgressBar(this);
    labStatus = new QLabel(this);
    Cell = new TCell(this);
    // The view only shows and formats the roster; the workbook itself is made by the filler.
    Cell->SetWorkbookReadonly(true);
    FormatBar = new TCellFormatBar(Cell, this);

    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("模板"), this));
    left->addWidget(lstTemplates);
    left->addWidget(new QLabel(QStringLiteral("打印项目"), this));
    left->addWidget(lstColumns);
    left->addWidget(chkBranch);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {btnPrint, btnStop, btnPrintSheet, btnExport})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* right = new QVBoxLayout;
    right->addLayout(buttons);
    right->addWidget(FormatBar);
    right->addWidget(Cell, 1);
    auto* status = new QHBoxLayout;
    status->addWidget(labStatus, 1);
    status->addWidget(pbRoster);
    right->addLayout(status);
    auto* main = new QHBoxLayout(this);
    main->addLayout(left);
    main->addLayout(right, 1);

    btnNewTemplate = new QPushButton(QStringLiteral("新模板"), this);
    btnDeleteTemplate = new QPushButton(QStringLiteral("删除模板"), this);
    btnChooseColumns = new QPushButton(QStringLiteral("选择信息项"), this);
    btnColumnUp = new QPushButton(QStringLiteral("上移"), this);
    btnColumnDown = new QPushButton(QStringLiteral("下移"), this);
    btnSaveColumns = new QPushButton(QStringLiteral("保存"), this);
    auto* templateButtons = new QHBoxLayout;
    templateButtons->addWidget(btnNewTemplate);
    templateButtons->addWidget(btnDeleteTemplate);
    // The left column holds label, templates, label, columns, checkbox. Inserting at 2 puts these
    // buttons right under the template list, which moves the column list to index 4. Index 5 then
    // lands just under the column list, above the checkbox.
    left->insertLayout(2, templateButtons);
    auto* columnButtons = new QHBoxLayout;
    for (QPushButton* b : {btnChooseColumns, btnColumnUp, btnColumnDown, btnSaveColumns})
        columnButtons->addWidget(b);
    left->insertLayout(5, columnButtons);
    // Extended selection lets the user select several rows, but moveColumn acts only when exactly
    // one row is selected.
    lstColumns->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(btnNewTemplate, &QPushButton::clicked, this, &TFmPt_main::newTemplate);
    connect(btnDeleteTemplate, &QPushButton::clicked, this, &TFmPt_main::deleteTemplate);
    connect(btnChooseColumns, &QPushButton::clicked, this, &TFmPt_main::chooseColumns);
    connect(btnColumnUp, &QPushButton::clicked, this, [this] { moveColumn(-1); });
    connect(btnColumnDown, &QPushButton::clicked, this, [this] { moveColumn(1); });
    connect(btnSaveColumns, &QPushButton::clicked, this, &TFmPt_main::saveColumns);

    // loadTemplates blocks the list's signals, so loading here fires nothing even before
    // currentRowChanged is connected.
    loadTemplates();
    connect(lstTemplates, &QListWidget::currentRowChanged, this, [this] { showColumns(); });
    connect(btnPrint, &QPushButton::clicked, this, [this] { PrintRoster(); });
    connect(btnStop, &QPushButton::clicked, this, [this] { StopRoster(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { ExportRoster(); });
    // The print error is reported here, because the lambda's caller would not handle it.
    connect(btnPrintSheet, &QPushButton::clicked, this, [this] {
        try {
            PrintSheet(this, Cell->Workbook(), Cell->CurrentSheet());
        } catch (const EVarnelError& e) {
            ShowFailure(this, e.message(), e);
        }
    });
    connect(Cell, &TCell::OnSheetChanged, this, &TFmPt_main::showSheet);
    // Selecting row 0 fires currentRowChanged, which fills the columns. The explicit showColumns
    // call also clears the column list when there are no templates.
    if (lstTemplates->count() > 0)
        lstTemplates->setCurrentRow(0);
    showColumns();
    // The gauge appears only while a fill runs, and Stop starts disabled.
    pbRoster->setVisible(false);
    setCommandsEnabled(true);
}

TFmPt_main::~TFmPt_main()
{
    // The filler is asked to stop and the worker is joined before the members go. Destroying a
    // std::thread that is still joinable calls std::terminate.
    if (m_filler)
        m_filler->Stop();
    joinWorker();
}

void TFmPt_main::joinWorker()
{
    if (m_worker.joinable())
        m_worker.join();
}

void TFmPt_main::loadTemplates(const QString& select)
{
    // With signals blocked, clearing and refilling the list does not fire currentRowChanged.
    // Callers refresh the columns themselves.
    const QSignalBlocker block(lstTemplates);
    lstTemplates->clear();
    for (const TRosterTemplate& t : RosterTemplates(m_db, m_kind)) {
        auto* item = new QListWidgetItem(t.Title, lstTemplates);
        // The list shows the template's title and keeps its class under Qt::UserRole. The class is
        // what the database calls use; the title names exports.
        item->setData(Qt::UserRole, t.Class);
        // Passing the new class makes the new template current after a reload.
        if (t.Class == select)
            lstTemplates->setCurrentItem(item);
    }
}

QString TFmPt_main::currentTemplate() const
{
    const QListWidgetItem* item = lstTemplates->currentItem();
    return item ? item->data(Qt::UserRole).toString() : QString();
}

void TFmPt_main::showColumns()
{
    lstColumns->clear();
    const QString templateClass = currentTemplate();
    // Columns are re-read from the database each time the selection changes, so unsaved edits of
    // the previous template are dropped.
    m_columns = templateClass.isEmpty() ? QList<TRosterColumn>() : RosterColumns(m_db, templateClass);
    for (const TRosterColumn& c : std::as_const(m_columns))
        lstColumns->addItem(c.Caption);
}

void TFmPt_main::newTemplate()
{
    bool ok = false;
    const QString title = QInputDialog::getText(this, QStringLiteral("新模板"), QStringLiteral("模板名称"),
                                                QLineEdit::Normal, RosterTemplateMessages::NewTitle, &ok);
    // A cancelled input dialog creates nothing.
    if (!ok)
        return;
    try {
        const QString templateClass = AddRosterTemplate(m_db, m_kind, title);
        loadTemplates(templateClass);
        showColumns();
    } catch (const EVarnelError& e) {
        ShowFailure(this, e.message(), e);
    }
}

void TFmPt_main::deleteTemplate()
{
    const QString templateClass = currentTemplate();
    // Nothing happens without a selected template or without the user's confirmation.
    if (templateClass.isEmpty() || !AskConfirm(this, RosterTemplateMessages::AskDelete))
        return;
    try {
        DeleteRosterTemplate(m_db, templateClass);
    } catch (const EVarnelError& e) {
        ShowFailure(this, e.message(), e);
        return;
    }
    loadTemplates();
    connect(Cell, &TCell::OnSheetChanged, this, &TFmPt_main::showSheet);
    // After a deletion the first remaining template, if any, becomes current.
    if (lstTemplates->count() > 0)
        lstTemplates->setCurrentRow(0);
    showColumns();
}

void TFmPt_main::chooseColumns()
{
    if (currentTemplate().isEmpty()) {
        ShowInfo(this, RosterMessages::NoTemplates);
        return;
    }
    // The dialog starts from the columns as edited, so they come back checked. Its result changes
    // only m_columns and the list until saveColumns writes it.
    TFmRosterColumns dialog(CurrentStructure.get(), m_kind, m_columns, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_columns = dialog.Columns();
    lstColumns->clear();
    for (const TRosterColumn& c : std::as_const(m_columns))
        lstColumns->addItem(c.Caption);
}

void TFmPt_main::moveColumn(int step)
{
    const QList<QListWidgetItem*> selected = lstColumns->selectedItems();
    if (selected.size() != 1) {
        ShowInfo(this, RosterTemplateMessages::MoveOneRow);
        return;
    }
    // The list and m_columns are moved together, so row i of the list always shows m_columns[i].
    const int row = lstColumns->row(selected.first());
    const int to = row + step;
    // Steps past either end are ignored. For example, row 0 with step -1 gives -1, and nothing
    // moves.
    if (to < 0 || to >= lstColumns->count())
        return;
    m_columns.move(row, to);
    QListWidgetItem* item = lstColumns->takeItem(row);
    lstColumns->insertItem(to, item);
    lstColumns->clearSelection();
    lstColumns->setCurrentRow(to);
}

void TFmPt_main::saveColumns()
{
    const QString templateClass = currentTemplate();
    if (templateClass.isEmpty())
        return;
    try {
        // Saves the in-memory order and choice of columns for the template; showColumns reads them
        // back later.
        SaveRosterColumns(m_db, templateClass, m_columns);
    } catch (const EVarnelError& e) {
        ShowFailure(this, e.message(), e);
        return;
    }
    ShowInfo(this, RosterTemplateMessages::Saved);
}

void TFmPt_main::setCommandsEnabled(bool enabled)
{
    for (QWidget* w :
         {static_cast<QWidget*>(btnPrint), static_cast<QWidget*>(btnExport), static_cast<QWidget*>(btnPrintSheet),
          static_cast<QWidget*>(lstTemplates), static_cast<QWidget*>(btnNewTemplate),
          static_cast<QWidget*>(btnDeleteTemplate), static_cast<QWidget*>(btnChooseColumns),
          static_cast<QWidget*>(btnColumnUp), static_cast<QWidget*>(btnColumnDown),
          static_cast<QWidget*>(btnSaveColumns), static_cast<QWidget*>(FormatBar)})
        w->setEnabled(enabled);
    chkBranch->setEnabled(enabled && !IsOrgRosterKind(m_kind));
    // Stop is enabled exactly when the other commands are disabled, that is, while a fill runs.
    btnStop->setEnabled(!enabled);
}

bool TFmPt_main::planSelected(TRosterPlan& plan)
{
    if (lstTemplates->count() == 0) {
        ShowInfo(this, RosterMessages::NoTemplates);
        return false;
    }
    const QListWidgetItem* item = lstTemplates->currentItem();
    if (!item || !m_listBuilder)
        return false;
    try {
        const TRosterTemplate t{item->data(Qt::UserRole).toString(), item->text(), 0};
        // The plan combines the template, the caller's list conditions and the branch option.
        // Database errors are shown as failures, and other errors as plain notices.
        plan = PlanRoster(m_db, *m_listBuilder, m_kind, t, chkBranch->isChecked());
    } catch (const EDatabaseError& e) {
        ShowFailure(this, QStringLiteral("名册的查询无法执行"), e);
        return false;
    } catch (const EVarnelError& e) {
        ShowInfo(this, e.message());
        return false;
    }
    return true;
}

bool TFmPt_main::PrintRoster()
{
    if (IsFilling())
        return false;
    TRosterPlan plan;
    if (!planSelected(plan))
        return false;
    // A worker that has ended may still be joinable. It must be joined before a new std::thread is
    // assigned, since assigning to a joinable thread terminates the program.
    joinWorker();
    // The title is captured at the start, so finished records the template that was filled even if
    // the selection changes meanwhile.
    m_fillingTemplate = currentTemplateName();
    m_filler = std::make_shared<TRosterFiller>(PgParamsOf(m_db), plan);
    QPointer<TFmPt_main> self(this);
    // The callback runs on the worker thread. It only queues the update onto the window's thread
    // and checks the QPointer there.
    m_filler->SetProgress([self](qint64 done, qint64 total, const QString& section) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, done, total, section] {
                if (self)
                    self->progress(done, total, section);
            },
            Qt::QueuedConnection);
    });
    m_filler->SetBatchHook(m_batchHook);
    labStatus->setText(RosterMessages::Preparing);
    // A 0..0 range shows a busy gauge until the first progress call sets real bounds.
    pbRoster->setRange(0, 0);
    pbRoster->setValue(0);
    pbRoster->setVisible(true);
    setCommandsEnabled(false);
    m_done = false;
    // The worker holds its own shared_ptr to the filler, so the filler lives through the fill even
    // if m_filler is replaced. The workbook and result are shared_ptrs, so the queued lambda can
    // hand them to finished.
    m_worker = std::thread([self, filler = m_filler] {
        auto book = std::make_shared<TWorkbook>();
        auto result = std::make_shared<TRosterResult>();
        QString error;
        try {
            *result = filler->Fill(*book);
        } catch (const EVarnelError& e) {
            error = e.message();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        QMetaObject::invokeMethod(
            self.data(),
            [self, book, result, error] {
                if (self)
                    self->finished(book, result, error);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void TFmPt_main::progress(qint64 done, qint64 total, const QString& section)
{
    // Progress queued before finished can arrive after it. m_done drops such late calls so they do
    // not change the gauge.
    if (m_done)
        return;
    // The gauge counts thousands, so it stays within an int whatever the size.
    pbRoster->setRange(0, int((total + 999) / 1000));
    // Rounding up: total 2500 gives a range of 3; done 1001 gives 2, and done 2500 gives 3.
    pbRoster->setValue(int((done + 999) / 1000));
    labStatus->setText(RosterMessages::Making + section + QStringLiteral(" %1/%2").arg(done).arg(total));
}

void TFmPt_main::StopRoster()
{
    if (!m_filler || m_done)
        return;
    // Stop only asks the filler to end. The outcome still comes through finished, with Cancelled
    // set.
    m_filler->Stop();
    labStatus->setText(RosterMessages::Stopping);
}

void TFmPt_main::finished(std::shared_ptr<TWorkbook> book, std::shared_ptr<TRosterResult> result, QString error)
{
    m_done = true;
    // The worker has already queued this call, so the join returns once its thread ends.
    joinWorker();
    setCommandsEnabled(true);
    pbRoster->setVisible(false);
    // After an error or a cancel, the roster shown before stays in the view along with its filler.
    if (!error.isEmpty()) {
        labStatus->clear();
        ShowInfo(this, error);
    } else if (result->Cancelled) {
        labStatus->setText(QStringLiteral("名册生成已中止"));
    } else {
        m_shownFiller.reset();
        // On success the filled workbook moves into the view, and its filler becomes the source of
        // the other sheets' rows.
        Cell->Workbook() = std::move(*book);
        m_shownFiller = m_filler;
        m_shownTemplate = m_fillingTemplate;
        Cell->SetCurrentSheet(0);
        FormatBar->ShowCurrent();
        if (!result->Notice().isEmpty())
            ShowInfo(this, result->Notice());
    }
    // Emitted for every outcome: error, cancel or success.
    emit rosterFinished();
}

void TFmPt_main::showSheet(int sheet)
{
    // Nothing loads unless a filled roster is shown; otherwise the view's own sheets are used as
    // they are.
    if (!m_shownFiller || m_shownTemplate.isEmpty())
        return;
    try {
        // Rows are loaded only when the shown sheet is not the filler's loaded one. The scope
        // guard restores the cursor even if loading throws.
        if (m_shownFiller->LoadedSheet() != sheet) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            const auto restore = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
            m_shownFiller->LoadSheet(Cell->Workbook(), sheet);
        }
    } catch (const EVarnelError& e) {
        ShowFailure(this, e.message(), e);
        return;
    }
    const TWorkbook& b = Cell->Workbook();
    labStatus->setText(
        QStringLiteral("当前第%1页共%2行(共%3页)").arg(sheet + 1).arg(b.RowCount(sheet) - 3).arg(b.SheetCount()));
}

QString TFmPt_main::currentTemplateName() const
{
    const QListWidgetItem* item = lstTemplates->currentItem();
    return item ? item->text() : QStringLiteral("名册");
}

QString TFmPt_main::ExportRoster()
{
    const QString folder = m_exportFolder.isEmpty() ? ProgramPath(QStringLiteral("信息输出/名册")) : m_exportFolder;
    const QString path = QDir(folder).filePath(currentTemplateName() + QStringLiteral(".xlsx"));
    // No export while a fill runs; the path above is only computed, and no folder has been made
    // yet.
    if (IsFilling())
        return QString();
    // The roster the window shows is exported as shown, with the clerk's
    // formatting and edits; otherwise the selected template's roster is
    // written from the database row by row: a roster of any size takes the
    // same memory, and needs no sheets made in the window first.
    const bool asShown = !m_shownTemplate.isEmpty() && m_shownTemplate == currentTemplateName();
    TRosterPlan plan;
    // Only the database export needs a plan, and planning may stop the export after telling the
    // user why.
    if (!asShown && !planSelected(plan))
        return QString();
    try {
        QDir().mkpath(folder);
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restore = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
        // A roster of one sheet is in the window whole; one of more sheets
        // is written from its working file with the heads, widths and
        // page set-up shown.
        if (asShown && (Cell->Workbook().SheetCount() == 1 || !m_shownFiller))
            Cell->Workbook().ExportExcelFile(path);
        else if (asShown)
            m_shownFiller->WriteLoadedXlsx(Cell->Workbook(), path);
        else
            TRosterFiller(PgParamsOf(m_db), plan).WriteXlsx(path);
    } catch (const EVarnelError& e) {
        ShowFailure(this, QStringLiteral("导出失败"), e);
        return QString();
    }
    ShowInfo(this, QStringLiteral("导出成功"));
    return path;
}

void TFmPt_main::closeEvent(QCloseEvent* event)
{
    if (IsFilling()) {
        // Closing during a fill needs the user's consent; otherwise the close event is ignored.
        if (!AskConfirm(this, RosterMessages::AskStop)) {
            event->ignore();
            return;
        }
        StopRoster();
        // The worker is stopped and joined before the dialog closes. m_done makes any progress
        // still queued do nothing.
        joinWorker();
        m_done = true;
    }
    QDialog::closeEvent(event);
}

void RunRoster(QWidget* parent, QSqlDatabase db, const QString& kind, const TSQLBuilder& listBuilder)
{
    // The window gets its own clone of the builder and runs modally, so it lives until exec
    // returns.
    TFmPt_main window(db, kind, listBuilder.Clone(), parent);
    window.exec();
}
