/*
 * Builds the report template editor and its two dialogs. TFRptEdit lists the reports from
 * TRptTemplateStore and, for the chosen report, its sub-tables, kept both in m_entries and in a
 * list whose rows match that vector by position. TFrmAddRptModel edits a report's header fields,
 * checks them with CheckReport and inserts or updates the report itself before accepting.
 * TFAddNewRpt only checks a sub-table number and name and leaves the saving to TFRptEdit. Opening
 * a sub-table starts one of two editors, chosen by its TempType.
 */
#include "client/report/templates/ui/RptDialogs.h"

#include "client/report/templates/ui/DialogParts.h"
#include "client/report/templates/ui/FrmDrawCell.h"
#include "client/report/templates/ui/FrmRPTCreat.h"
#include "client/shell/ui/MessageBoxes.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Focuses the edit and selects all its text, so the next key replaces the rejected value.
void focusField(QLineEdit* edit)
{
    edit->setFocus();
    edit->selectAll();
}

} // namespace

// ---------------------------------------------------------------- report

TFrmAddRptModel::TFrmAddRptModel(QWidget* parent, TRptTemplateStore& store, bool adding, const TRptModelRecord& record)
    : TFmBasicForm(parent), m_store(store), m_adding(adding), m_record(record)
{
    // The title for adding; the editing branch below replaces it.
    setWindowTitle(QStringLiteral("新增报表"));
    auto* grid = new QGridLayout;
    // Each edit stores its label in the "label" property, which the loop below reads to build the
    // grid.
    m_number = addEdit(QStringLiteral("edtNumber"), QStringLiteral("报 表 编 号"), 0);
    m_name = addEdit(QStringLiteral("edtName"), QStringLiteral("报 表 名 称"), 1);
    m_remarks = addEdit(QStringLiteral("edtRemarks"), QStringLiteral("说       明"), 2);
    m_title1 = addEdit(QStringLiteral("edtTitle1"), QStringLiteral("标题(一)"), 3);
    m_title2 = addEdit(QStringLiteral("edtTitle2"), QStringLiteral("标题(二)"), 4);
    m_range = addEdit(QStringLiteral("edtRange"), QStringLiteral("填报范围"), 5);
    m_maker1 = addEdit(QStringLiteral("edtMaker1"), QStringLiteral("制表单位(一)"), 6);
    m_maker2 = addEdit(QStringLiteral("edtMaker2"), QStringLiteral("制表单位(二)"), 7);
    m_makeTime = addEdit(QStringLiteral("edtMakeTime"), QStringLiteral("制表时间"), 8);
    m_secret = addEdit(QStringLiteral("edtSecret"), QStringLiteral("密   级"), 9);
    int row = 0;
    // Grid rows follow the order of this list, with a label in column 0 and the edit in column 1.
    for (QLineEdit* e :
         {m_number, m_name, m_remarks, m_title1, m_title2, m_range, m_maker1, m_maker2, m_makeTime, m_secret}) {
        grid->addWidget(new QLabel(e->property("label").toString(), this), row, 0);
        grid->addWidget(e, row++, 1);
    }
    // At most four characters; the event filter rejects keys that are not digits.
    m_number->setMaxLength(4);
    m_number->installEventFilter(this);
    m_makeTime->setPlaceholderText(QStringLiteral("2007-01-01"));
    // A new report starts with RptFirstLocalNumber. An edited report keeps its number read-only,
    // and the other fields are filled from the record.
    if (adding) {
        m_number->setText(QString::number(RptFirstLocalNumber));
    } else {
        setWindowTitle(QStringLiteral("修改报表"));
        m_number->setReadOnly(true);
        m_number->setText(record.CLASSID);
        m_name->setText(record.NAME);
        m_remarks->setText(record.REMARKS);
        m_title1->setText(record.MAINTITLE);
        m_title2->setText(record.SUBTITLE);
        m_range->setText(record.FILLINRANGE);
        m_maker1->setText(record.MAKERONE);
        m_maker2->setText(record.MAKERTWO);
        m_makeTime->setText(record.MAKETIME);
        m_secret->setText(record.SECRETLEVEL);
    }
    // These fields are trimmed when editing finishes. The number and make time have their own
    // handlers, which also trim.
    for (QLineEdit* e : {m_name, m_remarks, m_title1, m_title2, m_range, m_maker1, m_maker2, m_secret})
        connect(e, &QLineEdit::editingFinished, e, [e] { e->setText(e->text().trimmed()); });
    connect(m_number, &QLineEdit::editingFinished, this, &TFrmAddRptModel::numberLeft);
    // Return in one field moves focus on to the next field.
    connect(m_number, &QLineEdit::returnPressed, m_name, qOverload<>(&QWidget::setFocus));
    connect(m_makeTime, &QLineEdit::editingFinished, this, &TFrmAddRptModel::makeTimeLeft);
    connect(m_makeTime, &QLineEdit::returnPressed, m_secret, qOverload<>(&QWidget::setFocus));

    QPushButton* ok = nullptr;
    QHBoxLayout* buttons = OkCancelRow(this, &ok);
    connect(ok, &QPushButton::clicked, this, &TFrmAddRptModel::confirm);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("报表编号：0000 至 3099 为HQB使用；3100 至 5000 为省级，5100 至 7000 "
                                                "为市级，7100 至 9000 为县级使用。"),
                                 this));
    layout->addLayout(grid);
    layout->addLayout(buttons);
}

QLineEdit* TFrmAddRptModel::addEdit(const QString& name, const QString& label, int)
{
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    e->setProperty("label", label);
    return e;
}

bool TFrmAddRptModel::eventFilter(QObject* watched, QEvent* event)
{
    // A read-only number, as when editing, lets every key through.
    if (watched == m_number && event->type() == QEvent::KeyPress && !m_number->isReadOnly()) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Keys without text (arrows, modifiers) and Backspace, Return, Enter and Tab pass. Any
        // other key must give one ASCII digit, so a letter or a full-width digit is rejected, a
        // message is shown, and returning true swallows the key.
        const bool control = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Return
            || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Tab || text.isEmpty();
        if (!control && !(text.size() == 1 && text[0].isDigit() && text[0].unicode() < 128)) {
            ShowInfo(this, QStringLiteral("报表编号必须为四位数字！"));
            focusField(m_number);
            return true;
        }
    }
    return TFmBasicForm::eventFilter(watched, event);
}

void TFrmAddRptModel::numberLeft()
{
    const QString number = m_number->text().trimmed();
    m_number->setText(number);
    // Only when adding: a number below RptFirstLocalNumber is reset to that number after the
    // message. An empty number is left as it is here.
    if (m_adding && !number.isEmpty() && number.toInt() < RptFirstLocalNumber) {
        ShowInfo(this, RptReservedNumberMessage());
        m_number->setText(QString::number(RptFirstLocalNumber));
        focusField(m_number);
    }
}

void TFrmAddRptModel::makeTimeLeft()
{
    m_makeTime->setText(m_makeTime->text().trimmed());
    // RptMakeTimeText judges the trimmed text, and a rejected text is cleared after the message.
    if (!RptMakeTimeText(m_makeTime->text())) {
        ShowInfo(this, QStringLiteral("制表时间格式错误！正确的格式如：<2007-01-01> "));
        m_makeTime->clear();
    }
}

TRptModelRecord TFrmAddRptModel::fields() const
{
    TRptModelRecord r;
    // Every field is read trimmed.
    r.CLASSID = m_number->text().trimmed();
    r.NAME = m_name->text().trimmed();
    r.REMARKS = m_remarks->text().trimmed();
    r.MAINTITLE = m_title1->text().trimmed();
    r.SUBTITLE = m_title2->text().trimmed();
    r.FILLINRANGE = m_range->text().trimmed();
    r.MAKERONE = m_maker1->text().trimmed();
    r.MAKERTWO = m_maker2->text().trimmed();
    r.MAKETIME = m_makeTime->text().trimmed();
    r.SECRETLEVEL = m_secret->text().trimmed();
    return r;
}

void TFrmAddRptModel::confirm()
{
    const TRptModelRecord r = fields();
    // CheckReport returns a problem naming a message and a field, or nothing. The named field gets
    // focus and its text is selected; None focuses nothing.
    if (const auto problem = m_store.CheckReport(r, m_adding)) {
        ShowInfo(this, problem->message);
        switch (problem->field) {
        case TRptField::Number: focusField(m_number); break;
        case TRptField::Name: focusField(m_name); break;
        case TRptField::MainTitle: focusField(m_title1); break;
        case TRptField::MakeTime: focusField(m_makeTime); break;
        case TRptField::None: break;
        }
        return;
    }
    try {
        // Adding inserts a new report; editing updates the report with this number.
        if (m_adding)
            m_store.InsertReport(r);
        else
            m_store.UpdateReport(r);
    } catch (const ERptRefused& e) {
        ShowInfo(this, e.message());
        return;
    } catch (const EVarnelError& e) {
        ShowFailure(this,
                    m_adding ? QStringLiteral("报表：[ %1 ] 保存失败！请检查数据库连接情况！").arg(r.NAME)
                             : QStringLiteral("报表：[ %1 ]修改失败！请检查数据库连接情况！").arg(r.NAME),
                    e);
        return;
    }
    // m_record takes the entered values only after a successful save.
    m_record = r;
    ShowInfo(this,
             m_adding ? QStringLiteral("报表：[ %1 ] 保存成功！").arg(r.NAME)
                      : QStringLiteral("报表: [ %1 ]修改成功！").arg(r.NAME));
    accept();
}

// ---------------------------------------------------------------- sub-table

TFAddNewRpt::TFAddNewRpt(QWidget* parent, TRptTemplateStore& store, const QString& classId, const QStringList& existing,
                         const QString& oldNumber, const QString& name, int dataSource)
    : TFmBasicForm(parent), m_store(store), m_classId(classId), m_existing(existing), m_oldNumber(oldNumber)
{
    // A non-empty oldNumber means renaming. The number field then shows the old number's last four
    // characters, and the kind cannot be changed.
    const bool renaming = !oldNumber.isEmpty();
    setWindowTitle(renaming ? QStringLiteral("修改名称") : QStringLiteral("新增子表"));
    auto* classLabel = new QLabel(classId, this);
    classLabel->setObjectName(QStringLiteral("lblClassId"));
    // For example, an old id 31000100 shows 0100 here, while a new sub-table starts at 0000.
    m_subNumber = new QLineEdit(renaming ? oldNumber.right(4) : QStringLiteral("0000"), this);
    m_subNumber->setObjectName(QStringLiteral("edtSubNumber"));
    m_subNumber->setMaxLength(4);
    m_name = new QLineEdit(name, this);
    m_name->setObjectName(QStringLiteral("edtName"));
    m_name->setMaxLength(160);
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("cmbKind"));
    m_kind->addItems(RptDataSourceNames());
    // qBound keeps an out-of-range dataSource within the combo's items.
    m_kind->setCurrentIndex(qBound(0, dataSource, m_kind->count() - 1));
    m_kind->setEnabled(!renaming);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("报表编号"), this), 0, 0);
    grid->addWidget(classLabel, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("子表编号"), this), 1, 0);
    grid->addWidget(m_subNumber, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("子表名称"), this), 2, 0);
    grid->addWidget(m_name, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("统计类型"), this), 3, 0);
    grid->addWidget(m_kind, 3, 1);
    QPushButton* ok = nullptr;
    QHBoxLayout* buttons = OkCancelRow(this, &ok);
    connect(ok, &QPushButton::clicked, this, &TFAddNewRpt::confirm);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(new QLabel(QStringLiteral("1、报表编号共8位，其前4位为所属报表编号，您只需填写后4位。\n"
                                                "2、子表编号前两位数字为子表序号。当子表为统计报表时，后两\n"
                                                "   位必须为“00”，当子表为名册时，则后两位数字不可为“00”。"),
                                 this));
    layout->addLayout(buttons);
}

QString TFAddNewRpt::SubNumber() const { return m_subNumber->text().trimmed(); }
QString TFAddNewRpt::SubName() const { return m_name->text().trimmed(); }
// The kind is returned as the combo index, in the order of RptDataSourceNames.
int TFAddNewRpt::DataSource() const { return m_kind->currentIndex(); }

void TFAddNewRpt::confirm()
{
    // The check receives the ids already listed and the old number. A Name problem focuses the
    // name, and any other problem focuses the number.
    if (const auto problem = m_store.CheckSubTable(m_classId, SubNumber(), SubName(), m_existing, m_oldNumber)) {
        ShowInfo(this, problem->message);
        focusField(problem->field == TRptField::Name ? m_name : m_subNumber);
        return;
    }
    accept();
}

// ---------------------------------------------------------------- list

TFRptEdit::TFRptEdit(QWidget* parent, QSqlDatabase db) : TFmBasicForm(parent), m_store(std::move(db))
{
    setWindowTitle(QStringLiteral("设计报表模板"));
    m_reports = new QTreeWidget(this);
    m_reports->setObjectName(QStringLiteral("lvReports"));
    m_reports->setHeaderLabels({QStringLiteral("报表编号"), QStringLiteral("报表名称")});
    m_reports->setRootIsDecorated(false);
    m_subTables = new QTreeWidget(this);
    m_subTables->setObjectName(QStringLiteral("lvSubTables"));
    m_subTables->setHeaderLabels({QStringLiteral("子表编号"), QStringLiteral("子表名称")});
    m_subTables->setRootIsDecorated(false);

    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("报表名称"), this));
    left->addWidget(m_reports);
    auto* leftButtons = new QHBoxLayout;
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("子表名称"), this));
    right->addWidget(m_subTables);
    auto* rightButtons = new QHBoxLayout;
    const struct {
        const char* name;
        const char* text;
        void (TFRptEdit::*slot)();
        // The layout each button is placed in: the report buttons go left, the sub-table buttons
        // right.
        QHBoxLayout* row;
    } buttons[] = {
        {"btnAddReport", "新  增", &TFRptEdit::addReport, leftButtons},
        {"btnEditReport", "编  辑", &TFRptEdit::editReport, leftButtons},
        {"btnDeleteReport", "删  除", &TFRptEdit::deleteReport, leftButtons},
        {"btnAddSub", "新增子表", &TFRptEdit::addSubTable, rightButtons},
        {"btnRenameSub", "修改名称", &TFRptEdit::renameSubTable, rightButtons},
        {"btnDeleteSub", "删除子表", &TFRptEdit::deleteSubTable, rightButtons},
    };
    for (const auto& b : buttons) {
        auto* w = NamedButton(this, QString::fromLatin1(b.name), QString::fromUtf8(b.text));
        connect(w, &QPushButton::clicked, this, b.slot);
        b.row->addWidget(w);
    }
    left->addLayout(leftButtons);
    right->addLayout(rightButtons);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    auto* open = NamedButton(this, QStringLiteral("btnOpenSub"), QStringLiteral("编辑子表"));
    auto* close = NamedButton(this, QStringLiteral("btnClose"), QStringLiteral("关  闭"));
    connect(open, &QPushButton::clicked, this, &TFRptEdit::openSubTable);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(open);
    bottom->addWidget(close);
    auto* lists = new QHBoxLayout;
    lists->addLayout(left);
    lists->addLayout(right);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists);
    layout->addLayout(bottom);

    // Changing the chosen report reloads its sub-tables.
    connect(m_reports, &QTreeWidget::currentItemChanged, this, &TFRptEdit::loadSubTables);
    loadReports();
}

void TFRptEdit::loadReports()
{
    m_reports->clear();
    for (const auto& [id, name] : m_store.ListReports())
        m_reports->addTopLevelItem(new QTreeWidgetItem(QStringList{id, name}));
    // The first report is selected when there is one. loadSubTables is also called directly, so an
    // empty report list still clears the sub-tables.
    if (m_reports->topLevelItemCount() > 0)
        m_reports->setCurrentItem(m_reports->topLevelItem(0));
    loadSubTables();
}

void TFRptEdit::loadSubTables()
{
    // The current sub-table's id is taken before clearing, so that the same id is selected again
    // after the reload if it still exists.
    const QString selected = currentSubTable() ? currentSubTable()->RptId : QString();
    m_subTables->clear();
    // The list and m_entries are emptied and refilled in the same order, which currentSubTable
    // depends on.
    m_entries.clear();
    const QString classId = currentClassId();
    if (classId.isEmpty())
        return;
    m_entries = m_store.ListSubTables(classId);
    for (const TRptSubTable& entry : m_entries) {
        auto* item = new QTreeWidgetItem(QStringList{entry.RptId, entry.Name});
        m_subTables->addTopLevelItem(item);
        if (entry.RptId == selected)
            m_subTables->setCurrentItem(item);
    }
}

QString TFRptEdit::currentClassId() const
{
    return m_reports->currentItem() ? m_reports->currentItem()->text(0) : QString();
}

QString TFRptEdit::currentReportName() const
{
    return m_reports->currentItem() ? m_reports->currentItem()->text(1) : QString();
}

const TRptSubTable* TFRptEdit::currentSubTable() const
{
    const QTreeWidgetItem* item = m_subTables->currentItem();
    if (!item)
        return nullptr;
    // Maps the list row to m_entries by position. The pointer stays valid only until the next
    // loadSubTables.
    const int row = m_subTables->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item));
    return row >= 0 && row < int(m_entries.size()) ? &m_entries[size_t(row)] : nullptr;
}

void TFRptEdit::addReport()
{
    TFrmAddRptModel dialog(this, m_store, true);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The dialog has already saved the report, so only a list item is appended and selected;
    // selecting it also loads its (empty) sub-table list.
    auto* item = new QTreeWidgetItem(QStringList{dialog.Record().CLASSID, dialog.Record().NAME});
    m_reports->addTopLevelItem(item);
    m_reports->setCurrentItem(item);
}

void TFRptEdit::editReport()
{
    if (currentClassId().isEmpty()) {
        ShowInfo(this, QStringLiteral("请选择要编辑的套表！"));
        return;
    }
    TFrmAddRptModel dialog(this, m_store, false, m_store.LoadReport(currentClassId()));
    if (dialog.exec() == QDialog::Accepted) {
        // The number is read-only while editing, so only the name can actually change here.
        m_reports->currentItem()->setText(0, dialog.Record().CLASSID);
        m_reports->currentItem()->setText(1, dialog.Record().NAME);
    }
}

void TFRptEdit::deleteReport()
{
    if (m_reports->topLevelItemCount() == 0) {
        ShowInfo(this, QStringLiteral("没有套表可删除！请先增加套表！"));
        return;
    }
    if (currentClassId().isEmpty()) {
        ShowInfo(this, QStringLiteral("请选择要删除的套表！再进行删除操作！"));
        return;
    }
    const QString name = currentReportName();
    if (!AskConfirm(this, QStringLiteral("确定要删除套表：[ %1 ]吗？").arg(name)))
        return;
    try {
        m_store.DeleteReport(currentClassId(), name);
    } catch (const ERptRefused& e) {
        ShowInfo(this, e.message());
        return;
    } catch (const EVarnelError& e) {
        ShowFailure(this, QStringLiteral("套表：[ %1 ]删除失败！请检查数据库连接情况！").arg(name), e);
        return;
    }
    ShowInfo(this, QStringLiteral("套表：[ %1 ]已被成功删除！").arg(name));
    // Deleting the item removes it from the list. loadSubTables then shows the sub-tables of
    // whichever report becomes current.
    delete m_reports->currentItem();
    loadSubTables();
}

void TFRptEdit::addSubTable()
{
    const QString classId = currentClassId();
    if (classId.isEmpty()) {
        ShowInfo(this, QStringLiteral("请选择新增的子表所在的套表！"));
        return;
    }
    QStringList existing;
    // The ids already listed are handed to the dialog's check.
    for (const TRptSubTable& entry : m_entries)
        existing << entry.RptId;
    TFAddNewRpt dialog(this, m_store, classId, existing);
    if (dialog.exec() != QDialog::Accepted)
        return;
    try {
        // The new id is the report number followed by the sub-number: "3100" and "0100" give
        // "31000100", which the loop below selects after the reload.
        m_store.AddSubTable(classId, dialog.SubNumber(), dialog.SubName(), dialog.DataSource());
    } catch (const ERptRefused& e) {
        ShowInfo(this, e.message());
        return;
    } catch (const EVarnelError& e) {
        ShowFailure(this, QStringLiteral("子表：[ %1 ]保存失败！请检查数据库连接情况！").arg(dialog.SubName()), e);
        return;
    }
    loadSubTables();
    for (int i = 0; i < m_subTables->topLevelItemCount(); ++i)
        if (m_subTables->topLevelItem(i)->text(0) == classId + dialog.SubNumber())
            m_subTables->setCurrentItem(m_subTables->topLevelItem(i));
}

void TFRptEdit::renameSubTable()
{
    const TRptSubTable* entry = currentSubTable();
    if (!entry) {
        ShowInfo(this, QStringLiteral("请选择要修改的子表！"));
        return;
    }
    // A copy, because entry points into m_entries, which the reload below replaces.
    const TRptSubTable old = *entry;
    QStringList existing;
    for (const TRptSubTable& e : m_entries)
        existing << e.RptId;
    TFAddNewRpt dialog(this, m_store, old.ClassId, existing, old.RptId, old.Name, old.DataSource);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The class id itself stays fixed; only the last four characters can change.
    const QString newId = old.ClassId + dialog.SubNumber();
    try {
        m_store.RenumberSubTable(old.RptId, newId, dialog.SubName(), dialog.DataSource());
    } catch (const ERptRefused& e) {
        ShowInfo(this, e.message());
        return;
    } catch (const EVarnelError& e) {
        ShowFailure(this, QStringLiteral("子表：[ %1 ]修改失败！请检查数据库连接情况！").arg(old.RptId), e);
        return;
    }
    // Shown only when the data source was changed.
    if (dialog.DataSource() != old.DataSource)
        ShowInfo(
            this,
            QStringLiteral("您修改了次子表的数据源 ，此时并不能立即反应在取数条件中，重新打开此子表，保存一遍即可。"));
    loadSubTables();
    for (int i = 0; i < m_subTables->topLevelItemCount(); ++i)
        if (m_subTables->topLevelItem(i)->text(0) == newId)
            m_subTables->setCurrentItem(m_subTables->topLevelItem(i));
}

void TFRptEdit::deleteSubTable()
{
    const TRptSubTable* entry = currentSubTable();
    if (!entry) {
        ShowInfo(this, QStringLiteral("请选择要删除的子表！"));
        return;
    }
    const QString id = entry->RptId;
    if (!AskConfirm(this, QStringLiteral("确定要删除子表模板:[ %1 ]吗？").arg(id)))
        return;
    try {
        m_store.DeleteSubTable(id);
    } catch (const ERptRefused& e) {
        ShowInfo(this, e.message());
        return;
    } catch (const EVarnelError& e) {
        ShowFailure(this, QStringLiteral("子表：[ %1 ]删除失败！请检查数据库连接情况！").arg(id), e);
        return;
    }
    loadSubTables();
}

void TFRptEdit::openSubTable()
{
    const TRptSubTable* entry = currentSubTable();
    if (!entry)
        return;
    // TempType "0" opens the cell designer as its own non-modal window, which deletes itself when
    // closed. "1" opens the other editor modally, and any other value opens nothing.
    if (entry->TempType == QLatin1String("0")) {
        // A number ending "00" is a statistical table, any other a roster.
        try {
            // If construction throws, nothing is shown and the failure is reported below.
            auto* editor = new TFDrawCell(m_store.Database(), entry->RptId, this);
            editor->setWindowFlag(Qt::Window);
            editor->setAttribute(Qt::WA_DeleteOnClose);
            editor->show();
        } catch (const EVarnelError& e) {
            ShowFailure(this, QStringLiteral("打开子表失败！"), e);
        }
    } else if (entry->TempType == QLatin1String("1")) {
        try {
            // Modal, on the stack: it is freed when exec returns.
            TFRPTCreat editor(m_store.Database(), entry->RptId, entry->Name, entry->KindLabel, this);
            editor.exec();
        } catch (const EVarnelError& e) {
            ShowFailure(this, QStringLiteral("打开子表失败！"), e);
        }
    }
}
