#include "client/member_transfer/ui/FrmComeOut.h"

#include "client/member_transfer/NetworkTransfer.h"
#include "client/member_transfer/PersonPackage.h"
#include "client/member_transfer/ui/TransferWidgets.h"
#include "client/org/OrgScope.h"
#include "client/report/roster/ui/FmPersonDocument.h"
#include "client/rights/FunctionMenu.h"
#include "client/rights/ui/FunctionMenuBar.h"
#include "client/rights/ui/OrgScopeTree.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/ui/FastTreeView.h"
#include "common/config/ProgramDir.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"
#include "common/package/PackageKinds.h"
#include "common/package/PackageSettings.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

enum Role { KeyRole = Qt::UserRole, OrgCodeRole, OrgNameRole, CategoryRole };

QPushButton* button(QWidget* owner, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, owner);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

} // namespace

TfrmComeOut::TfrmComeOut(QSqlDatabase db, bool network, bool applicants, QWidget* parent)
    : TFmBasicForm(parent), m_db(std::move(db)), m_network(network && !applicants), m_applicants(applicants)
{
    setObjectName(QStringLiteral("TfrmComeOut"));
    setWindowTitle(applicants ? QStringLiteral("人员转出--选择人员") : QStringLiteral("党员转出--选择党员"));
    resize(760, 520);
    m_pages = new QStackedWidget(this);

    // Persons.
    auto* persons = new QWidget(m_pages);
    m_orgTree = new TFastTreeView(persons);
    m_orgTree->setObjectName(QStringLiteral("tvOrg"));
    m_orgTree->setHeaderHidden(true);
    FillOrgScopeTree(*m_orgTree, m_db, SystemInfo().CurrentUser);
    m_offered = new QListWidget(persons);
    m_offered->setObjectName(QStringLiteral("lstOffered"));
    m_chosen = new QListWidget(persons);
    m_chosen->setObjectName(QStringLiteral("lstChosen"));
    for (QListWidget* list : {m_offered, m_chosen})
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* moves = new QVBoxLayout;
    moves->addStretch();
    const std::pair<const char*, const char*> moveButtons[] = {
        {"btnAdd", ">"}, {"btnAddAll", ">>"}, {"btnRemove", "<"}, {"btnRemoveAll", "<<"}};
    for (const auto& [name, caption] : moveButtons)
        moves->addWidget(button(persons, name, QString::fromLatin1(caption)));
    moves->addStretch();
    auto* personsLayout = new QHBoxLayout(persons);
    personsLayout->addWidget(m_orgTree, 2);
    personsLayout->addWidget(m_offered, 2);
    personsLayout->addLayout(moves);
    personsLayout->addWidget(m_chosen, 2);
    m_pages->addWidget(persons);

    // Way.
    auto* way = new QWidget(m_pages);
    m_mediumWay = new QRadioButton(QStringLiteral("生成压缩文件 "), way);
    m_mediumWay->setObjectName(QStringLiteral("rbMedium"));
    m_networkWay = new QRadioButton(QStringLiteral("通过网络转出"), way);
    m_networkWay->setObjectName(QStringLiteral("rbNetwork"));
    m_mediumWay->setChecked(true);
    auto* wayLayout = new QVBoxLayout(way);
    wayLayout->addStretch();
    wayLayout->addWidget(m_mediumWay);
    wayLayout->addWidget(m_networkWay);
    wayLayout->addStretch();
    m_pages->addWidget(way);

    // Receiving organization and validity.
    auto* receiver = new QWidget(m_pages);
    m_receiveTree = new TFastTreeView(receiver);
    m_receiveTree->setObjectName(QStringLiteral("tvReceive"));
    m_receiveTree->setHeaderHidden(true);
    FillAllOrgsTree(*m_receiveTree, m_db);
    m_days = new QLineEdit(QStringLiteral("90"), receiver);
    m_days->setObjectName(QStringLiteral("edtDays"));
    m_days->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_days));
    auto* receiverLayout = new QVBoxLayout(receiver);
    receiverLayout->addWidget(new QLabel(QStringLiteral("接收党组织"), receiver));
    receiverLayout->addWidget(m_receiveTree, 1);
    auto* daysRow = new QHBoxLayout;
    daysRow->addWidget(new QLabel(QStringLiteral("有效期（天）"), receiver));
    daysRow->addWidget(m_days);
    receiverLayout->addLayout(daysRow);
    m_pages->addWidget(receiver);

    // Transfer information.
    auto* info = new QWidget(m_pages);
    m_outDate = new QLineEdit(TodayText(), info);
    m_outDate->setObjectName(QStringLiteral("edtOutDate"));
    m_outDate->setMaxLength(8);
    m_changeType = new QComboBox(info);
    m_changeType->setObjectName(QStringLiteral("cbChangeType"));
    FillChangeTypes(*m_changeType, m_db, QStringLiteral("211"), QStringLiteral("274"));
    m_newOrg = new QLineEdit(info);
    m_newOrg->setObjectName(QStringLiteral("edtNewOrg"));
    auto* infoLayout = new QGridLayout(info);
    infoLayout->addWidget(new QLabel(QStringLiteral("转离党支部日期"), info), 0, 0);
    infoLayout->addWidget(m_outDate, 0, 1);
    infoLayout->addWidget(new QLabel(QStringLiteral("转出类别"), info), 1, 0);
    infoLayout->addWidget(m_changeType, 1, 1);
    infoLayout->addWidget(new QLabel(QStringLiteral("转往新单位党组织名称"), info), 2, 0);
    infoLayout->addWidget(m_newOrg, 2, 1);
    infoLayout->setRowStretch(3, 1);
    m_pages->addWidget(info);

    // Folder.
    auto* folder = new QWidget(m_pages);
    const QString defaultFolder = ProgramPath(PackageFolder::PersonOut);
    QDir().mkpath(defaultFolder);
    m_folder = new QLineEdit(defaultFolder, folder);
    m_folder->setObjectName(QStringLiteral("edtFolder"));
    m_summary = new QLabel(folder);
    m_summary->setObjectName(QStringLiteral("lblSummary"));
    m_summary->setWordWrap(true);
    QPushButton* browse = button(folder, "btnBrowse", QStringLiteral("浏  览"));
    auto* folderLayout = new QGridLayout(folder);
    folderLayout->addWidget(new QLabel(QStringLiteral("保存位置"), folder), 0, 0);
    folderLayout->addWidget(m_folder, 0, 1);
    folderLayout->addWidget(browse, 0, 2);
    folderLayout->addWidget(m_summary, 1, 0, 1, 3);
    folderLayout->setRowStretch(2, 1);
    m_pages->addWidget(folder);

    m_prior = button(this, "btnPrior", QStringLiteral("上一步"));
    m_next = button(this, "btnNext", QStringLiteral("下一步"));
    m_ok = button(this, "btnOk", QStringLiteral("确  定"));
    QPushButton* cancel = button(this, "btnCancel", QStringLiteral("取  消"));
    // Shown once members have left on packages: their letters and cards.
    m_letter = button(this, "btnLetter", QStringLiteral("介绍信"));
    m_card = button(this, "btnCard", QStringLiteral("党员卡片"));
    m_letter->hide();
    m_card->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_letter);
    buttons->addWidget(m_card);
    buttons->addStretch();
    for (QPushButton* b : {m_prior, m_next, m_ok, cancel})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addLayout(buttons);

    connect(m_orgTree, &QTreeWidget::currentItemChanged, this, [this] { orgChosen(); });
    connect(Button("btnAdd"), &QPushButton::clicked, this, [this] { moveSelected(false); });
    connect(Button("btnAddAll"), &QPushButton::clicked, this, [this] { moveSelected(true); });
    connect(Button("btnRemove"), &QPushButton::clicked, this, [this] { moveBack(false); });
    connect(Button("btnRemoveAll"), &QPushButton::clicked, this, [this] { moveBack(true); });
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString chosen =
            QFileDialog::getExistingDirectory(this, QStringLiteral("请选择文件夹"), m_folder->text());
        if (!chosen.isEmpty())
            m_folder->setText(chosen);
    });
    connect(m_prior, &QPushButton::clicked, this, &TfrmComeOut::prior);
    connect(m_next, &QPushButton::clicked, this, &TfrmComeOut::next);
    connect(m_ok, &QPushButton::clicked, this, &TfrmComeOut::finish);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_letter, &QPushButton::clicked, this, [this] { printForTransferred(QStringLiteral("JieShaoXin")); });
    connect(m_card, &QPushButton::clicked, this, [this] { printForTransferred(QStringLiteral("DangYuanCard")); });
    goTo(pgPersons);
}

TfrmComeOut::~TfrmComeOut()
{
    for (QObject* control : {static_cast<QObject*>(m_orgTree), static_cast<QObject*>(m_receiveTree)})
        control->disconnect(this);
}

bool TfrmComeOut::Execute(QSqlDatabase db, bool network, bool applicants, QWidget* owner)
{
    TfrmComeOut window(std::move(db), network, applicants, owner);
    window.exec();
    return window.m_transferred;
}

bool TfrmComeOut::OpenFromFunction(QSqlDatabase db, int functionId, bool applicants, QWidget* owner)
{
    if (!CurrentUserHasFunction(db, functionId)) {
        ShowInfo(owner, QStringLiteral("您没有使用此功能的权限！"));
        return false;
    }
    const TVersionType kind = SystemInfo().VersionType;
    return Execute(std::move(db), kind != TVersionType::vtSingle && kind != TVersionType::vtArea, applicants, owner);
}

int TfrmComeOut::CurrentPage() const { return m_pages->currentIndex(); }

QPushButton* TfrmComeOut::Button(const char* name) const { return findChild<QPushButton*>(QString::fromLatin1(name)); }

void TfrmComeOut::goTo(int page)
{
    m_pages->setCurrentIndex(page);
    m_prior->setEnabled(!m_history.isEmpty());
    const bool last = page == pgFolder || (page == pgInfo && m_network && m_networkWay->isChecked());
    m_next->setEnabled(!last);
    m_ok->setEnabled(last);
    m_newOrg->setEnabled(!(m_network && m_networkWay->isChecked()));
    if (page == pgFolder) {
        QStringList names;
        for (int i = 0; i < m_chosen->count(); ++i)
            names << m_chosen->item(i)->text();
        m_summary->setText(
            QStringLiteral("转出人员：%1\n转往：%2").arg(names.join(QStringLiteral("、")), m_newOrg->text()));
    }
}

// The persons of the organization who may leave: members not already on
// their way, or applicants.
void TfrmComeOut::orgChosen()
{
    m_offered->clear();
    const QString code = ChosenOrgCode(*m_orgTree);
    if (code.isEmpty())
        return;
    const QString orgName = m_orgTree->CurrentNodeData()->Text;
    const QString sql = m_applicants
        ? QStringLiteral("SELECT A0000, A0101, trim(A0159) FROM A01 WHERE A0160 = ? AND A0159 IN ('1','2','3') "
                         "ORDER BY A0101")
        : QStringLiteral("SELECT A0000, A0101, trim(A0159) FROM A01 WHERE A0160 = ? AND A0159 IN ('4','5') "
                         "AND A0000 NOT IN (SELECT PARTYMEMBERID FROM SYS_PARTYMEMBER_TRANSFER) "
                         "ORDER BY SORTID, A0101");
    try {
        QSqlQuery q = ExecSql(m_db, sql, {code});
        while (q.next()) {
            auto* item = new QListWidgetItem(q.value(1).toString().trimmed(), m_offered);
            item->setData(KeyRole, q.value(0).toString());
            item->setData(OrgCodeRole, code);
            item->setData(OrgNameRole, orgName);
            item->setData(CategoryRole, q.value(2).toString());
        }
    } catch (const EVarnelError& e) {
        ShowFailure(this, e.message(), e);
    }
}

void TfrmComeOut::moveSelected(bool all)
{
    if (m_offered->count() == 0) {
        ShowInfo(this, ComeOutMessages::OfferedEmpty);
        return;
    }
    QList<QListWidgetItem*> items;
    for (int i = 0; i < m_offered->count(); ++i)
        if (all || m_offered->item(i)->isSelected())
            items << m_offered->item(i);
    if (items.isEmpty()) {
        ShowInfo(this, ComeOutMessages::ChooseOne);
        return;
    }
    for (QListWidgetItem* item : items) {
        bool duplicate = false;
        for (int i = 0; i < m_chosen->count(); ++i)
            duplicate = duplicate || m_chosen->item(i)->data(KeyRole) == item->data(KeyRole);
        if (duplicate) {
            ShowInfo(this, QStringLiteral("转出人员") + item->text() + QStringLiteral("信息重复！"));
            continue;
        }
        m_chosen->addItem(item->clone());
        delete item;
    }
}

void TfrmComeOut::moveBack(bool all)
{
    if (m_chosen->count() == 0) {
        ShowInfo(this, ComeOutMessages::ChosenEmpty);
        return;
    }
    const QString shown = ChosenOrgCode(*m_orgTree);
    QList<QListWidgetItem*> items;
    for (int i = 0; i < m_chosen->count(); ++i)
        if (all || m_chosen->item(i)->isSelected())
            items << m_chosen->item(i);
    if (items.isEmpty()) {
        ShowInfo(this, ComeOutMessages::ChooseOne);
        return;
    }
    for (QListWidgetItem* item : items) {
        if (item->data(OrgCodeRole).toString() != shown) {
            ShowInfo(this, QStringLiteral("转出人员所属党组织不正确！"));
            return;
        }
        m_offered->addItem(item->clone());
        delete item;
    }
}

void TfrmComeOut::next()
{
    const int page = CurrentPage();
    int to = page;
    switch (page) {
    case pgPersons:
        if (m_chosen->count() == 0) {
            ShowInfo(this, ComeOutMessages::ChoosePersonsFirst);
            return;
        }
        to = m_network ? pgWay : pgInfo;
        break;
    case pgWay: to = m_networkWay->isChecked() ? pgReceiver : pgInfo; break;
    case pgReceiver: {
        if (!m_receiveTree->CurrentNodeData()) {
            ShowInfo(this, NetworkTransferMessages::NoReceiver);
            return;
        }
        try {
            CheckValidityDays(m_days->text());
        } catch (const EVarnelError& e) {
            ShowInfo(this, e.message());
            return;
        }
        m_newOrg->setText(m_receiveTree->CurrentNodeData()->Text);
        to = pgInfo;
        break;
    }
    case pgInfo:
        if (!checkInfo())
            return;
        to = pgFolder;
        break;
    default: return;
    }
    m_history << page;
    goTo(to);
}

void TfrmComeOut::prior()
{
    if (!m_history.isEmpty())
        goTo(m_history.takeLast());
}

bool TfrmComeOut::checkInfo()
{
    QString refusal;
    const QString type = ChosenChangeType(*m_changeType);
    const QString date = m_outDate->text().trimmed();
    if (type.isEmpty())
        refusal = ComeOutMessages::TypeEmpty;
    else if (type.size() < 3)
        refusal = QStringLiteral("'") + m_changeType->currentText() + QStringLiteral("'不属于转出人员变动类别！");
    else if (date.isEmpty())
        refusal = ComeOutMessages::DateEmpty;
    else if (date.size() != 8)
        refusal = ComeOutMessages::DateLength;
    else if (m_newOrg->text().trimmed().isEmpty())
        refusal = ComeOutMessages::NewOrgEmpty;
    if (!refusal.isEmpty())
        ShowInfo(this, refusal);
    return refusal.isEmpty();
}

// The persons chosen must still lie in the user's scope when they go.
bool TfrmComeOut::checkScope()
{
    m_entries.clear();
    const TOrgScope scope(SystemInfo().CurrentUser);
    for (int i = 0; i < m_chosen->count(); ++i) {
        const QListWidgetItem* item = m_chosen->item(i);
        const QString key = item->data(KeyRole).toString();
        const QString org =
            QueryValue(m_db, QStringLiteral("SELECT trim(A0160) FROM A01 WHERE A0000 = ?"), {key}).toString();
        if (!scope.contains(org)) {
            ShowInfo(this, ComeOutMessages::OutsideScope);
            return false;
        }
        TTransferEntry entry;
        entry.PartyMemberId = key;
        entry.PartyMemberName = item->text();
        entry.OrgCode = item->data(OrgCodeRole).toString();
        entry.OrgName = item->data(OrgNameRole).toString();
        entry.PersonStatus = item->data(CategoryRole).toString();
        m_entries << entry;
    }
    return true;
}

void TfrmComeOut::finish()
{
    if (CurrentPage() == pgInfo && !checkInfo())
        return;
    try {
        if (!checkScope())
            return;
    } catch (const EVarnelError& e) {
        ShowFailure(this, e.message(), e);
        return;
    }
    if (m_network && m_networkWay->isChecked())
        runNetwork();
    else
        runMedium();
}

QString TfrmComeOut::doneText(const QString& tail) const
{
    QString text = m_entries.isEmpty() ? QString() : m_entries.first().PartyMemberName;
    if (m_entries.size() > 1)
        text += QStringLiteral("等") + QString::number(m_entries.size()) + QStringLiteral("名党员");
    return text + tail;
}

void TfrmComeOut::runNetwork()
{
    TNetworkOutChoice choice;
    choice.changeType = ChosenChangeType(*m_changeType);
    choice.outDate = m_outDate->text().trimmed();
    choice.receiveOrgCode = ChosenOrgCode(*m_receiveTree);
    choice.receiveOrgName = m_receiveTree->CurrentNodeData() ? m_receiveTree->CurrentNodeData()->Text : QString();
    choice.validDays = m_days->text();
    try {
        TransferOutByNetwork(m_db, m_entries, choice, SystemInfo().CurrentUser.OrgCode);
    } catch (const EVarnelError& e) {
        for (const TTransferEntry& entry : std::as_const(m_entries))
            m_transferred = m_transferred || !entry.Pending;
        ShowFailure(this, e.message(), e);
        return;
    }
    m_transferred = true;
    ShowInfo(this, doneText(QStringLiteral("的组织关系已转出!")));
    if (AskConfirm(this, QStringLiteral("是否打印组织关系介绍信")))
        printForTransferred(QStringLiteral("JieShaoXin"));
    accept();
}

QStringList TfrmComeOut::TransferredMembers() const
{
    // The members among the persons this run transferred.
    QStringList keys;
    for (const TTransferEntry& entry : std::as_const(m_entries))
        if (!entry.Pending
            && (entry.PersonStatus.trimmed() == QLatin1String("4")
                || entry.PersonStatus.trimmed() == QLatin1String("5")))
            keys << entry.PartyMemberId;
    return keys;
}

void TfrmComeOut::printForTransferred(const QString& kind)
{
    RunPersonDocument(this, m_db, kind, TransferredMembers());
}

void TfrmComeOut::runMedium()
{
    TTransferOutChoice choice;
    choice.changeType = ChosenChangeType(*m_changeType);
    choice.newOrgName = m_newOrg->text().trimmed();
    choice.outDate = m_outDate->text().trimmed();
    choice.applicants = m_applicants;
    try {
        if (!CurrentStructure)
            throw EVarnelError(QStringLiteral("信息结构尚未载入。"));
        TransferOutByPackage(m_db, *CurrentStructure, m_entries, choice, m_folder->text().trimmed(), ArchivePassword());
    } catch (const EVarnelError& e) {
        for (const TTransferEntry& entry : std::as_const(m_entries))
            if (!entry.Pending) {
                m_transferred = true;
                for (int i = m_chosen->count() - 1; i >= 0; --i)
                    if (m_chosen->item(i)->data(KeyRole).toString() == entry.PartyMemberId)
                        delete m_chosen->takeItem(i);
            }
        ShowFailure(this, e.message(), e);
        return;
    }
    m_transferred = true;
    ShowInfo(this, doneText(QStringLiteral("转往") + choice.newOrgName + QStringLiteral("党委的文件已生成!")));
    if (m_applicants) {
        accept();
        return;
    }
    if (AskConfirm(this, QStringLiteral("是否打印组织关系介绍信")))
        printForTransferred(QStringLiteral("JieShaoXin"));
    showPrintButtons();
}

void TfrmComeOut::showPrintButtons()
{
    // The wizard's work is done: it stays open only to print the letters
    // and cards of the members who left, and "关  闭" ends it.
    for (QPushButton* b : {m_prior, m_next, m_ok})
        b->hide();
    m_pages->setEnabled(false);
    Button("btnCancel")->setText(QStringLiteral("关  闭"));
    const bool any = !TransferredMembers().isEmpty();
    m_letter->setVisible(any);
    m_card->setVisible(any);
}
