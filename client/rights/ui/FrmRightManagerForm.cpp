/*
 * Shows the user list for system administration and lets the current user create, change or delete
 * users, with every action checking the right again through allowed(). Each row keeps its user id
 * and system flag as item data on column 0, and the organization code in the hidden fourth column,
 * which withinReach reads for its scope check. The list is read from scratch on every show; after
 * that, creations, changes and deletions go through TfrmRigthManagerUserForm and TRightDBManager
 * and then patch the tree in place rather than reloading it.
 */
#include "client/rights/ui/FrmRightManagerForm.h"

#include "client/org/OrgScope.h"
#include "client/rights/RightManager.h"
#include "client/rights/UserAdministration.h"
#include "client/rights/ui/FrmRigthManagerUserForm.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/ui/MessageBoxes.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Both roles are stored on column 0 only; RowUserId and RowIsSystem read them back from there.
constexpr int kIdRole = Qt::UserRole;
constexpr int kSystemRole = Qt::UserRole + 1;
} // namespace

TfrmRightManagerForm::TfrmRightManagerForm(QSqlDatabase db, QWidget* parent) : TFmBasicForm(parent), m_db(std::move(db))
{
    setWindowTitle(QStringLiteral("权限管理"));
    SetPlacement(TWindowPlacement::Large);
    lvUsers = new QTreeWidget(this);
    lvUsers->setColumnCount(4);
    lvUsers->setHeaderLabels(
        {QStringLiteral("用户名"), QStringLiteral("管理员姓名"), QStringLiteral("权限单位"), QString()});
    // The hidden column 3 holds the organization code that withinReach and changeUser read with
    // row->text(3).
    lvUsers->setColumnHidden(3, true);
    lvUsers->setRootIsDecorated(false);
    lvUsers->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvUsers->setSelectionMode(QAbstractItemView::SingleSelection);
    lvUsers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvUsers->setAlternatingRowColors(true);
    lvUsers->setStyleSheet(
        QStringLiteral("QTreeWidget::item { border-bottom: 1px solid #d0d0d0; border-right: 1px solid #d0d0d0; }"));
    btnNew = new QPushButton(QStringLiteral("新建用户"), this);
    btnChange = new QPushButton(QStringLiteral("修改用户"), this);
    btnDelete = new QPushButton(QStringLiteral("删除用户"), this);
    btnClose = new QPushButton(QStringLiteral("关  闭"), this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lvUsers);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {btnNew, btnChange, btnDelete, btnClose}) {
        // With auto-default off, a focused button does not become the default one, so Enter does
        // not press it implicitly.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);

    connect(btnNew, &QPushButton::clicked, this, &TfrmRightManagerForm::newUser);
    connect(btnChange, &QPushButton::clicked, this, &TfrmRightManagerForm::changeUser);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmRightManagerForm::deleteUser);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

int TfrmRightManagerForm::RowUserId(const QTreeWidgetItem* row) { return row->data(0, kIdRole).toInt(); }
bool TfrmRightManagerForm::RowIsSystem(const QTreeWidgetItem* row) { return row->data(0, kSystemRole).toBool(); }

void TfrmRightManagerForm::showEvent(QShowEvent* event)
{
    TFmBasicForm::showEvent(event);
    // Reloading on every show means the list reflects changes made while the window was hidden.
    LoadUsers();
}

// Every path that returns false has already shown its message (read failure or NoRightMessage), so
// callers simply return.
bool TfrmRightManagerForm::allowed()
{
    try {
        if (MayUseSystemAdministration(m_db, SystemInfo().CurrentUser))
            return true;
    } catch (const std::exception& e) {
        ShowFailure(this, QStringLiteral("无法读取您的权限！"), e);
        return false;
    }
    ShowInfo(this, NoRightMessage);
    return false;
}

void TfrmRightManagerForm::LoadUsers()
{
    // The list is cleared before the right check, so a user without the right sees it empty.
    lvUsers->clear();
    try {
        if (!allowed())
            return;
        for (const TUserRow& row : LoadUserRows(m_db))
            addRow(row);
    } catch (const std::exception& e) {
        ShowFailure(this, QStringLiteral("读取用户列表失败！"), e);
    }
}

QTreeWidgetItem* TfrmRightManagerForm::addRow(const TUserRow& row)
{
    // Column order matches the header: login, name, organization name, then the hidden
    // organization code.
    auto* item = new QTreeWidgetItem(lvUsers, {row.UserLog, row.UserName, row.OrgName, row.OrgCode});
    item->setData(0, kIdRole, row.UserId);
    item->setData(0, kSystemRole, row.IsSystem);
    return item;
}

void TfrmRightManagerForm::newUser()
{
    if (!allowed())
        return;
    try {
        // The limit is checked before the dialog opens, so nobody fills in a form that could not
        // be stored.
        if (UserLimitReached(m_db)) {
            ShowInfo(this, UserLimitMessage());
            return;
        }
    } catch (const std::exception& e) {
        ShowFailure(this, QStringLiteral("无法读取用户数！"), e);
        return;
    }
    TfrmRigthManagerUserForm dialog(m_db, this);
    TUser user;
    // EditUser returns false on cancel; on acceptance it has copied the entry, with its new id,
    // into user.
    if (!dialog.EditUser(user, true))
        return;
    try {
        TRightDBManager(m_db).AddUser(user, dialog.NewPassword());
    } catch (const std::exception& e) {
        ShowFailure(this, QStringLiteral("新用户:%1 增加失败！").arg(user.UserName), e);
        return;
    }
    ShowInfo(this, QStringLiteral("新用户:%1 增加成功！").arg(user.UserName));
    // The tree is not reloaded: a row is built from the stored entry, appended and selected.
    TUserRow row;
    row.UserId = user.UserId;
    row.UserLog = user.UserLog;
    row.UserName = user.UserName;
    row.OrgName = user.OrgName;
    row.OrgCode = user.OrgCode;
    lvUsers->setCurrentItem(addRow(row));
}

QTreeWidgetItem* TfrmRightManagerForm::chosenRow(const QString& noSelectionMessage)
{
    if (!allowed())
        return nullptr;
    if (lvUsers->topLevelItemCount() == 0) {
        ShowInfo(this, QStringLiteral("用户列表不能为空！"));
        return nullptr;
    }
    QTreeWidgetItem* row = lvUsers->currentItem();
    // A current item can exist without being selected, so both are required.
    if (!row || !row->isSelected()) {
        ShowInfo(this, noSelectionMessage);
        return nullptr;
    }
    return row;
}

bool TfrmRightManagerForm::withinReach(const QTreeWidgetItem* row)
{
    // A system user reaches every row, including other system users and his own.
    const TUser& me = SystemInfo().CurrentUser;
    if (me.IsSystemUser)
        return true;
    // Only a system user changes a system user: a password reset would
    // otherwise hand every right to whoever may open this window.
    if (RowIsSystem(row)) {
        ShowInfo(this, NoRightMessage);
        return false;
    }
    // Anyone else administers the users of organizations below his own, not
    // himself (that would widen his own reach).
    if (RowUserId(row) == me.UserId || !TOrgScope(me).contains(row->text(3))) {
        ShowInfo(this, QStringLiteral("该用户不在您的管理范围内！"));
        return false;
    }
    return true;
}

void TfrmRightManagerForm::changeUser()
{
    QTreeWidgetItem* row = chosenRow(QStringLiteral("请选中一个更新用户！"));
    if (!row)
        return;
    if (!withinReach(row))
        return;
    TUser user;
    // The dialog's Open reads the stored user again by this id, so these row values only remain
    // when that lookup finds nothing.
    user.UserId = RowUserId(row);
    user.IsSystemUser = RowIsSystem(row);
    user.UserLog = row->text(0);
    user.UserName = row->text(0);
    user.OrgCode = row->text(3);
    TfrmRigthManagerUserForm dialog(m_db, this);
    if (!dialog.EditUser(user, false))
        return;
    const QString password = dialog.NewPassword();
    try {
        if (!TRightDBManager(m_db).UpdateUser(user,
                                              password.isEmpty() ? std::nullopt : std::optional<QString>(password))) {
            ShowInfo(this, QStringLiteral("用户:%1 已不存在，未能更新！").arg(row->text(0)));
            return;
        }
    } catch (const std::exception& e) {
        ShowFailure(this, QStringLiteral("用户:%1 更新失败！").arg(user.UserName), e);
        return;
    }
    ShowInfo(this, QStringLiteral("用户:%1 更新成功！").arg(user.UserName));
    // The row is patched from the edited user so the list stays current without a reload.
    row->setText(0, user.UserLog);
    row->setText(1, user.UserName);
    row->setText(2, user.OrgName);
    row->setText(3, user.OrgCode);
}

void TfrmRightManagerForm::deleteUser()
{
    QTreeWidgetItem* row = chosenRow(QStringLiteral("请选中一个用户！"));
    if (!row)
        return;
    const QString login = row->text(0);
    // withinReach is skipped for system rows so that they reach the specific "cannot delete"
    // message below instead of NoRightMessage; for a system user withinReach would pass anyway.
    if (!RowIsSystem(row) && !withinReach(row))
        return;
    if (RowIsSystem(row)) {
        ShowInfo(this, QStringLiteral("用户:%1 为系统默认管理用户，不能删除！").arg(login));
        return;
    }
    if (!AskConfirm(this, QStringLiteral("确定要删除用户:%1 吗？").arg(login), false))
        return;
    TUser user;
    user.UserId = RowUserId(row);
    user.UserLog = login;
    try {
        if (!TRightDBManager(m_db).DeleteUser(user)) {
            ShowInfo(this, QStringLiteral("用户:%1 已不存在，未能删除！").arg(login));
            return;
        }
    } catch (const std::exception& e) {
        ShowFailure(this, QStringLiteral("用户:%1 删除失败！").arg(login), e);
        return;
    }
    // Deleting the item also removes it from the tree; login was copied beforehand, so the message
    // below still has it.
    delete row;
    ShowInfo(this, QStringLiteral("用户:%1 已被成功删除！").arg(login));
}
