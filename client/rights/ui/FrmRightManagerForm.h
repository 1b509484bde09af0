#pragma once
// "权限管理": the list of users with their creation, change and deletion.
// Open to system administration only; the right is checked again by every
// action.

#include "client/shell/ui/FmBasicForm.h"

#include <QSqlDatabase>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
struct TUserRow;

class TfrmRightManagerForm : public TFmBasicForm {
    Q_OBJECT
public:
    explicit TfrmRightManagerForm(QSqlDatabase db, QWidget* parent = nullptr);

    // Reads the user list again (also done on every show).
    void LoadUsers();

    // Columns "用户名", "管理员姓名", "权限单位"; the organization code is
    // kept hidden in the fourth.
    QTreeWidget* lvUsers = nullptr;
    QPushButton* btnNew = nullptr; // "新建用户"
    QPushButton* btnChange = nullptr; // "修改用户"
    QPushButton* btnDelete = nullptr; // "删除用户"
    QPushButton* btnClose = nullptr; // "关  闭"

    // The row's user id and system flag.
    static int RowUserId(const QTreeWidgetItem* row);
    static bool RowIsSystem(const QTreeWidgetItem* row);

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool allowed();
    QTreeWidgetItem* addRow(const TUserRow& row);
    // The selected row for a change or deletion, after the right and the
    // list are checked; none (with its message shown) otherwise.
    QTreeWidgetItem* chosenRow(const QString& noSelectionMessage);
    // Whether the current user may change or delete the user of the row;
    // says why not.
    bool withinReach(const QTreeWidgetItem* row);
    void newUser();
    void changeUser();
    void deleteUser();

    QSqlDatabase m_db;
};
