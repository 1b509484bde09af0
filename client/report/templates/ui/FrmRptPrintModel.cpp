/*
 * Lists report sub-tables and analysis templates in check trees and prints or exports the checked
 * ones. The mode picks which tree is shown and whether the button prints or exports, and
 * CheckedTemplates walks only the shown tree. Printing hands the checked items to a preview dialog
 * that shows one template at a time and can print them all. Exporting fetches each checked
 * template's content from the store and writes them together into one xlsx file. Both the dialog
 * and the preview load content by item kind, sending sub-tables and analysis templates to
 * different store calls.
 */
#include "client/report/templates/ui/FrmRptPrintModel.h"

#include "client/report/templates/RptExport.h"
#include "client/report/workbook/WorkbookXlsx.h"
#include "client/report/workbook/view/Cell.h"
#include "client/report/workbook/view/CellPrinting.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/structure/ui/FastTreeView.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Node kinds are kept in ExtraText: group nodes use kGroup and are never collected, only kTemplate
// and kFetch leaves are.
const QString kGroup = QStringLiteral("RptGroup");
const QString kTemplate = QStringLiteral("RPTTEMPLATE");
const QString kFetch = QStringLiteral("RPTFETCH");
const QString kFetchRoot = QStringLiteral("FETCH");

// Builds a tree node whose ExtraText holds the kind and whose Data holds the key later used to
// fetch content.
std::unique_ptr<TNodeDataItem> node(const QString& id, const QString& parent, const QString& text, const QString& kind,
                                    const QString& key)
{
    auto item = std::make_unique<TNodeDataItem>();
    item->Id = id;
    item->ParentId = parent;
    item->Text = text;
    item->ExtraText = kind;
    item->Data = key;
    return item;
}

// Checks spread both ways, so checking a group checks all its templates and checking every
// template checks the group.
TFastTreeView* checkTree(QWidget* parent, const QString& name)
{
    auto* tree = new TFastTreeView(parent);
    tree->setObjectName(name);
    tree->setHeaderHidden(true);
    tree->CheckedOption()->SetShowCheckBox(true);
    tree->CheckedOption()->SetAutoCheckedChildren(true);
    tree->CheckedOption()->SetAutoCheckedParent(true);
    return tree;
}

// Walks depth-first in tree order; a checked group adds nothing itself, but its children are still
// visited.
void collect(const TFastTreeView* tree, QTreeWidgetItem* item, std::vector<TRptPrintItem>& out)
{
    const TNodeDataItem* data = TFastTreeView::NodeData(item);
    // Each collected item carries the kind, the key and the shown text, in that order.
    if (data && tree->IsChecked(item) && (data->ExtraText == kTemplate || data->ExtraText == kFetch))
        out.push_back({data->ExtraText, data->Data.toString(), data->Text});
    for (int i = 0; i < item->childCount(); ++i)
        collect(tree, item->child(i), out);
}

} // namespace

TFrmRptPrintModel::TFrmRptPrintModel(QWidget* parent, QSqlDatabase db, int mode)
    : TFmBasicForm(parent), m_store(std::move(db)), m_mode(mode)
{
    setWindowTitle(QStringLiteral("打印模板表样"));
    m_reports = checkTree(this, QStringLiteral("tvReports"));
    m_analysis = checkTree(this, QStringLiteral("tvAnalysis"));
    // Mode 1 prints reports, 2 prints analysis tables, 3 exports reports; any other value shows
    // the analysis tree and exports, as mode 4 does.
    const bool reports = mode == 1 || mode == 3;
    const bool printing = mode == 1 || mode == 2;
    m_reports->setVisible(reports);
    m_analysis->setVisible(!reports);
    auto* caption = new QLabel(mode == 1       ? QStringLiteral("打印报表模板")
                                   : mode == 2 ? QStringLiteral("打印分析表模板")
                                   : mode == 3 ? QStringLiteral("导出报表模板")
                                               : QStringLiteral("导出分析表模板"),
                               this);
    auto* run = new QPushButton(printing ? QStringLiteral("打  印") : QStringLiteral("导出Excel"), this);
    run->setObjectName(printing ? QStringLiteral("btnPrint") : QStringLiteral("btnExport"));
    run->setAutoDefault(false);
    connect(run, &QPushButton::clicked, this, printing ? &TFrmRptPrintModel::print : &TFrmRptPrintModel::exportExcel);
    auto* close = new QPushButton(QStringLiteral("关  闭"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    close->setAutoDefault(false);
    // Closing accepts the dialog; nothing is printed or exported on close.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(run);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addWidget(m_reports);
    layout->addWidget(m_analysis);
    layout->addLayout(buttons);
    fillTrees();
}

void TFrmRptPrintModel::fillTrees()
{
    // Nodes are added with parent ids and linked only by BuildTree, so every group and its
    // sub-tables are added before it runs.
    for (const auto& [classId, name] : m_store.ListReports()) {
        // The R prefix keeps a group's id apart from the sub-table ids in the same tree.
        const QString groupId = QStringLiteral("R") + classId;
        m_reports->AddItem(node(groupId, {}, classId + QLatin1Char(' ') + name, kGroup, classId));
        for (const TRptSubTable& entry : m_store.ListSubTables(classId))
            m_reports->AddItem(
                node(entry.RptId, groupId, entry.RptId + QLatin1Char(' ') + entry.Name, kTemplate, entry.RptId));
    }
    m_reports->BuildTree();
    // All analysis templates hang under one root node, whose id is kFetchRoot.
    m_analysis->AddItem(node(kFetchRoot, {}, QStringLiteral("分析表"), kGroup, {}));
    for (const auto& [classId, name] : m_store.ListAnalysisTemplates())
        m_analysis->AddItem(node(QStringLiteral("F") + classId, kFetchRoot, name, kFetch, classId));
    m_analysis->BuildTree();
    m_reports->expandAll();
    m_analysis->expandAll();
}

std::vector<TRptPrintItem> TFrmRptPrintModel::CheckedTemplates() const
{
    std::vector<TRptPrintItem> items;
    // isVisibleTo is checked against this dialog, so it works before the dialog is shown and skips
    // the tree hidden by the mode.
    for (const TFastTreeView* tree : {m_reports, m_analysis})
        if (tree->isVisibleTo(this))
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                collect(tree, tree->topLevelItem(i), items);
    return items;
}

void TFrmRptPrintModel::print()
{
    std::vector<TRptPrintItem> items = CheckedTemplates();
    if (items.empty()) {
        ShowInfo(this, QStringLiteral("没有模板可打印！请选择要打印的模板！"));
        return;
    }
    // The preview gets the store by reference; it runs modally here, so the store outlives it.
    TFrmRptModelpreview preview(this, m_store, std::move(items));
    preview.exec();
}

void TFrmRptPrintModel::exportExcel()
{
    const std::vector<TRptPrintItem> items = CheckedTemplates();
    if (items.empty()) {
        ShowInfo(this, QStringLiteral("请选择模板！"));
        return;
    }
    QFileDialog dialog(this, QStringLiteral("导出Excel"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("电子表格(xlsx) (*.xlsx)"));
    dialog.setDefaultSuffix(QStringLiteral("xlsx"));
    // Cancelling, or accepting with no file, leaves without writing anything.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    try {
        std::vector<QByteArray> contents;
        for (const TRptPrintItem& item : items)
            contents.push_back(item.Kind == kTemplate ? m_store.TemplateContent(item.Id)
                                                      : m_store.AnalysisContent(item.Id));
        WriteXlsxFile(BuildTemplateExport(contents), dialog.selectedFiles().constFirst());
    } catch (const EVarnelError& e) {
        // Only EVarnelError is caught here; the message is shown and the success box skipped.
        ShowFailure(this, QStringLiteral("无法覆盖！导出失败！"), e);
        return;
    }
    ShowInfo(this, QStringLiteral("导出成功！"));
}

// ---------------------------------------------------------------- preview

TFrmRptModelpreview::TFrmRptModelpreview(QWidget* parent, TRptTemplateStore& store, std::vector<TRptPrintItem> items)
    : TFmBasicForm(parent), m_store(store), m_items(std::move(items))
{
    setWindowTitle(QStringLiteral("打印模板"));
    m_choice = new QComboBox(this);
    m_choice->setObjectName(QStringLiteral("cmbTemplates"));
    for (const TRptPrintItem& item : m_items)
        m_choice->addItem(item.Caption);
    m_view = new TCell(this);
    m_view->setObjectName(QStringLiteral("cellView"));
    m_view->SetWorkbookReadonly(true);
    auto* printAll = new QPushButton(QStringLiteral("打印全部"), this);
    printAll->setObjectName(QStringLiteral("btnPrintAll"));
    printAll->setAutoDefault(false);
    connect(printAll, &QPushButton::clicked, this, &TFrmRptModelpreview::printAll);
    auto* top = new QHBoxLayout;
    top->addWidget(m_choice, 1);
    top->addWidget(printAll);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_view, 1);
    // Adding the first item sets the current index before this connection exists, so the first
    // template is shown by the explicit call below.
    connect(m_choice, &QComboBox::currentIndexChanged, this, &TFrmRptModelpreview::showItem);
    showItem(0);
}

QByteArray TFrmRptModelpreview::contentOf(const TRptPrintItem& item) const
{
    return item.Kind == kTemplate ? m_store.TemplateContent(item.Id) : m_store.AnalysisContent(item.Id);
}

void TFrmRptModelpreview::showItem(int index)
{
    // Resetting first leaves an empty grid for an out-of-range index, such as -1 from an emptied
    // list, or for empty content.
    m_view->Reset();
    if (index < 0 || index >= int(m_items.size()))
        return;
    const QByteArray content = contentOf(m_items[size_t(index)]);
    if (!content.isEmpty()) {
        try {
            m_view->LoadFromBuffer(content);
        } catch (const EVarnelError& e) {
            // A template that fails to load is reported by caption and leaves the grid as Reset
            // made it.
            ShowFailure(this, QStringLiteral("模板[%1]无法读出！").arg(m_items[size_t(index)].Caption), e);
        }
    }
    // Read-only is set again after loading, so a loaded workbook cannot be edited.
    m_view->SetWorkbookReadonly(true);
}

void TFrmRptModelpreview::printAll()
{
    bool failed = false;
    // Each template is loaded into its own workbook and printed; a failure marks the run failed
    // but the loop goes on to the rest.
    for (const TRptPrintItem& item : m_items) {
        try {
            TWorkbook book;
            book.Reset();
            const QByteArray content = contentOf(item);
            if (!content.isEmpty())
                book.LoadFromBuffer(content);
            PrintSheet(this, book, book.CurrentSheet(), false);
        } catch (const std::exception&) {
            failed = true;
        }
    }
    // One message at the end reports failure if any template failed, success otherwise.
    ShowInfo(this, failed ? QStringLiteral("模板打印失败！请检查打印机连接情况！") : QStringLiteral("模板打印成功！"));
}
