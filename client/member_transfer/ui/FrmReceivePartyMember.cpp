/*
 * Receives persons into a branch of the user's scope, either from a transfer package file or, in
 * network mode, from the transfers this organization has accepted over the network. The
 * constructor builds the package row or the accepted list according to m_network, then the shared
 * branch tree, change-type box and date field. ChoosePackage reads a package and records its path,
 * and listAccepted fills the network list. confirm validates through checkBranch, places the
 * persons, sets m_received and closes the dialog; refuse rejects the checked network entries and
 * reloads the list. Execute reports m_received after the modal run.
 */
#include "client/member_transfer/ui/FrmReceivePartyMember.h"

#include "client/member_transfer/NetworkTransfer.h"
#include "client/member_transfer/PersonPackage.h"
#include "client/member_transfer/ui/TransferWidgets.h"
#include "client/org/OrgScope.h"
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
#include <QVBoxLayout>

namespace {

// Makes a named button with auto-default off, so focusing it does not make it the dialog's default
// for Enter; the object name lets Button and tests find it.
QPushButton* button(QWidget* owner, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, owner);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

// The name of a code in a code table (the table a fixed name of ours).
QString codeName(const QSqlDatabase& db, const QString& table, const QString& column, const QString& code)
{
    // A blank code gives an empty name without a query. Otherwise the trimmed code is bound as a
    // parameter, while the column and table pass through CheckedIdentifier because identifiers
    // cannot be bound. With no matching row, the code itself is returned, so an unknown code shows
    // as its raw text.
    if (code.trimmed().isEmpty())
        return {};
    QSqlQuery q = ExecSql(
        db, QStringLiteral("SELECT %1 FROM %2 WHERE CODE = ?").arg(CheckedIdentifier(column), CheckedIdentifier(table)),
        {code.trimmed()});
    return q.next() ? q.value(0).toString().trimmed() : code;
}

} // namespace

// Network mode needs all three: a network installation, members rather than applicants, and mode
// "1". OpenFromFunction passes false and "0", so it always gets package mode.
TfrmReceivePartyMember::TfrmReceivePartyMember(QSqlDatabase db, bool network, bool applicants, const QString& mode,
                                               QWidget* parent)
    : TFmBasicForm(parent),
      m_db(std::move(db)),
      m_network(network && !applicants && mode == QLatin1String("1")),
      m_applicants(applicants)
{
    setObjectName(QStringLiteral("TfrmReceivePartyMember"));
    setWindowTitle(m_network        ? QStringLiteral("党员转入--网络接收")
                       : applicants ? QStringLiteral("人员转入")
                                    : QStringLiteral("党员转入--文件接收"));
    resize(720, 520);
    auto* layout = new QVBoxLayout(this);
    if (m_network) {
        m_accepted = new QListWidget(this);
        m_accepted->setObjectName(QStringLiteral("lstAccepted"));
        layout->addWidget(new QLabel(QStringLiteral("同意接收的党员"), this));
        layout->addWidget(m_accepted, 1);
    } else {
        // In package mode the incoming package folder is created if missing, so the file dialog
        // can open in it.
        const QString folder = ProgramPath(PackageFolder::PersonIn);
        QDir().mkpath(folder);
        m_package = new QLineEdit(this);
        m_package->setObjectName(QStringLiteral("edtPackage"));
        m_package->setReadOnly(true);
        QPushButton* browse = button(this, "btnBrowse", QStringLiteral("浏  览"));
        connect(browse, &QPushButton::clicked, this, [this, folder] {
            const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("选择转入信息包"), folder,
                                                              QStringLiteral("转入信息包 (*.rar)"));
            // A cancelled dialog returns an empty path and leaves the current choice as it was.
            if (!path.isEmpty())
                ChoosePackage(path);
        });
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("数据包"), this));
        row->addWidget(m_package, 1);
        row->addWidget(browse);
        layout->addLayout(row);
        m_person = new QLabel(this);
        m_person->setObjectName(QStringLiteral("lblPerson"));
        m_person->setWordWrap(true);
        layout->addWidget(m_person);
    }
    m_branches = new TFastTreeView(this);
    m_branches->setObjectName(QStringLiteral("tvBranch"));
    m_branches->setHeaderHidden(true);
    // Only branches in the current user's scope are offered, yet checkBranch still checks the
    // choice against TOrgScope.
    FillOrgScopeTree(*m_branches, m_db, SystemInfo().CurrentUser);
    m_changeType = new QComboBox(this);
    m_changeType->setObjectName(QStringLiteral("cbChangeType"));
    FillChangeTypes(*m_changeType, m_db, QStringLiteral("111"), QStringLiteral("173"));
    // The date starts as today's text and is capped at eight characters.
    m_date = new QLineEdit(TodayText(), this);
    m_date->setObjectName(QStringLiteral("edtDate"));
    m_date->setMaxLength(8);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("接收党支部"), this), 0, 0);
    grid->addWidget(m_branches, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("转入类型"), this), 1, 0);
    grid->addWidget(m_changeType, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("转入日期"), this), 2, 0);
    grid->addWidget(m_date, 2, 1);
    layout->addLayout(grid, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* ok = button(this, "btnOk", QStringLiteral("确  定"));
    buttons->addWidget(ok);
    connect(ok, &QPushButton::clicked, this, &TfrmReceivePartyMember::confirm);
    if (m_network) {
        QPushButton* refuseButton = button(this, "btnRefuse", QStringLiteral("拒  绝"));
        buttons->addWidget(refuseButton);
        connect(refuseButton, &QPushButton::clicked, this, &TfrmReceivePartyMember::refuse);
    }
    QPushButton* cancel = button(this, "btnCancel", QStringLiteral("取  消"));
    buttons->addWidget(cancel);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(buttons);
    // The network list is filled at once, so the dialog opens already showing the accepted
    // transfers.
    if (m_network)
        listAccepted();
}

// Breaks the branch tree's connections to this form, so no tree signal reaches it while it is
// being destroyed.
TfrmReceivePartyMember::~TfrmReceivePartyMember() { m_branches->disconnect(this); }

bool TfrmReceivePartyMember::Execute(QSqlDatabase db, bool network, bool applicants, const QString& mode,
                                     QWidget* owner)
{
    // The window lives on the stack; exec blocks until it closes, and m_received then tells
    // whether confirm succeeded.
    TfrmReceivePartyMember window(std::move(db), network, applicants, mode, owner);
    window.exec();
    return window.m_received;
}

bool TfrmReceivePartyMember::OpenFromFunction(QSqlDatabase db, int functionId, bool applicants, QWidget* owner)
{
    // The right is checked again here; without it the user is told and no window opens.
    if (!CurrentUserHasFunction(db, functionId)) {
        ShowInfo(owner, QStringLiteral("您没有使用此功能的权限！"));
        return false;
    }
    return Execute(std::move(db), false, applicants, QStringLiteral("0"), owner);
}

QPushButton* TfrmReceivePartyMember::Button(const char* name) const
{
    return findChild<QPushButton*>(QString::fromLatin1(name));
}

void TfrmReceivePartyMember::ChoosePackage(const QString& path)
{
    // All earlier state is cleared first, so a package that fails to read leaves no path behind,
    // and confirm then refuses to go on.
    m_packagePath.clear();
    m_package->clear();
    m_person->clear();
    TPackageInfo info;
    try {
        info = ReadTransferPackageInfo(path, m_applicants);
    } catch (const EVarnelError& e) {
        ShowInfo(this, e.message());
        return;
    }
    // The path is kept as soon as the package info is read; the person text below is display only.
    m_packagePath = path;
    m_package->setText(QDir::toNativeSeparators(path));
    try {
        m_person->setText(QStringLiteral("姓名：%1  性别：%2  出生日期：%3  籍贯：%4  民族：%5  人员类别：%6")
                              .arg(info.PartyMemberName, codeName(m_db, "KZ55", "CODE_NAME", info.Sex), info.Born,
                                   codeName(m_db, "ZB01_1", "CODE_ABR2", info.Native),
                                   codeName(m_db, "GB3304", "CODE_NAME", info.Nation),
                                   codeName(m_db, "KZ15", "CODE_NAME", info.PartyMemberType)));
    } catch (const EVarnelError& e) {
        // If a code lookup throws, only the name is shown and the package stays chosen.
        m_person->setText(info.PartyMemberName);
    }
}

void TfrmReceivePartyMember::listAccepted()
{
    m_accepted->clear();
    try {
        // Each accepted transfer of the user's organization becomes a checked item that carries
        // the person id in UserRole, which confirm and refuse read back as keys. On failure the
        // error is shown and the list keeps whatever was filled before it.
        for (const TAcceptedTransfer& t : AcceptedTransfers(m_db, SystemInfo().CurrentUser.OrgCode)) {
            auto* item =
                new QListWidgetItem(QStringLiteral("%1  %2 → %3  %4")
                                        .arg(t.PartyMemberName, t.ComeOutOrgCaption, t.ReceiveOrgCaption, t.OutDate),
                                    m_accepted);
            item->setData(Qt::UserRole, t.PartyMemberId);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Checked);
        }
    } catch (const EVarnelError& e) {
        ShowFailure(this, e.message(), e);
    }
}

// The branch chosen and the entries, in the written order; the branch must
// lie in the user's scope.
bool TfrmReceivePartyMember::checkBranch(QString& branch)
{
    branch = ChosenOrgCode(*m_branches);
    const QString type = ChosenChangeType(*m_changeType);
    // A type that is non-empty but shorter than three characters is rejected before any placement
    // check, e.g. a code "11" fails while "111" passes; an empty type goes on to CheckPlacement.
    if (!type.isEmpty() && type.size() < 3) {
        ShowInfo(this, QStringLiteral("'") + m_changeType->currentText() + QStringLiteral("'不属于转入党员变动类别！"));
        return false;
    }
    try {
        // CheckPlacement validates branch, type and trimmed date together and reports a problem by
        // throwing.
        CheckPlacement(m_db, {branch, type, m_date->text().trimmed()});
    } catch (const EVarnelError& e) {
        ShowInfo(this, e.message());
        return false;
    }
    // Scope is checked last, once the placement itself is known to be valid.
    if (!TOrgScope(SystemInfo().CurrentUser).contains(branch)) {
        ShowInfo(this, ReceiveMessages::OutsideScope);
        return false;
    }
    return true;
}

void TfrmReceivePartyMember::confirm()
{
    // A package must have been read successfully first; network mode needs none.
    if (!m_network && m_packagePath.isEmpty()) {
        ShowInfo(this, ReceiveMessages::ChoosePackage);
        return;
    }
    QString branch;
    if (!checkBranch(branch))
        return;
    // The placement is built from the same controls checkBranch has just validated.
    const TPlacement placement{branch, ChosenChangeType(*m_changeType), m_date->text().trimmed()};
    try {
        if (m_network) {
            QStringList keys;
            // Every listed entry's id becomes a key; an empty list stops with a message before
            // anything is written.
            for (int i = 0; i < m_accepted->count(); ++i)
                keys << m_accepted->item(i)->data(Qt::UserRole).toString();
            if (keys.isEmpty()) {
                ShowInfo(this, ReceiveMessages::NothingChosen);
                return;
            }
            PlaceAcceptedTransfers(m_db, SystemInfo().CurrentUser.OrgCode, keys, placement);
        } else {
            // A package can only be unpacked against the loaded information structure, and its
            // absence is thrown so that the same handler reports it.
            if (!CurrentStructure)
                throw EVarnelError(QStringLiteral("信息结构尚未载入。"));
            ReceivePersonPackage(m_db, *CurrentStructure, m_packagePath, m_applicants, placement, ArchivePassword());
        }
    } catch (const EVarnelError& e) {
        ShowFailure(this, e.message(), e);
        return;
    }
    // Reached only on success: the form marks the persons received, tells the user and closes with
    // accept, and Execute returns that result.
    m_received = true;
    ShowInfo(this, PersonPackageMessages::Received);
    accept();
}

void TfrmReceivePartyMember::refuse()
{
    // Only checked entries are refused, and only after the user confirms.
    QStringList keys;
    for (int i = 0; i < m_accepted->count(); ++i)
        if (m_accepted->item(i)->checkState() == Qt::Checked)
            keys << m_accepted->item(i)->data(Qt::UserRole).toString();
    if (keys.isEmpty()) {
        ShowInfo(this, QStringLiteral("请先选中要拒绝党员！"));
        return;
    }
    if (!AskConfirm(this, ReceiveMessages::RefuseQuestion))
        return;
    try {
        RefuseAcceptedTransfers(m_db, SystemInfo().CurrentUser.OrgCode, keys);
    } catch (const EVarnelError& e) {
        ShowFailure(this, e.message(), e);
    }
    // The list is reloaded whether refusing succeeded or failed, so it shows what is still
    // accepted.
    listAccepted();
}
