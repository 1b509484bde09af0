#pragma once
// "选择党组织": picks one or several organizations of the current user's part
// of the tree. In single mode at most one node carries a check mark and the
// checked node is chosen, whichever node is selected; in multiple mode every
// checked node is taken, or with "topmost" only the highest checked node of
// each branch.

#include "client/shell/ui/FmBasicForm.h"
#include "client/structure/NodeDataItem.h"

#include <QSqlDatabase>
#include <QStringList>

#include <optional>
#include <vector>

class QAction;
class QCheckBox;
class QMenu;
class QPushButton;
class QTreeWidgetItem;
class TFastTreeView;
struct TUser;

class TfrmChoosePartyOrg : public TFmBasicForm {
    Q_OBJECT
public:
    explicit TfrmChoosePartyOrg(QSqlDatabase db, QWidget* parent = nullptr);

    // Fills the tree and shows the window modally; whether something was
    // chosen.
    bool ChooseOrg(bool multiple, bool topmost);
    // Fills the tree for a choice without showing the window.
    void Prepare(bool multiple, bool topmost);

    // Single mode: the chosen organization.
    std::optional<TNodeDataItem> ChosenOrg;
    // Multiple mode: the codes taken, in tree order, with their data items
    // (without "topmost" ExtraText holds the node's depth, 0 at the top).
    QStringList ChosenCodes;
    std::vector<TNodeDataItem> ChosenItems;
    // When set, receives the selected organization's code and name.
    TUser* TargetUser = nullptr;

    TFastTreeView* TreeView = nullptr;
    QCheckBox* cbCascade = nullptr; // "级联选择"
    QMenu* PopupMenu = nullptr;
    QAction* actCheckWithChildren = nullptr; // "选中本节点及下级节点"
    QAction* actCheckLevel = nullptr; // "选中本级所有节点"
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    // A left click on a node (not on its check box): toggles its mark.
    void ClickNode(QTreeWidgetItem* node);

private:
    void nodeCheckChanged(QTreeWidgetItem* node, bool checked);
    void setCascade(bool on);
    void checkWithChildren();
    void checkLevel();
    void markOnly(QTreeWidgetItem* node, bool checked);
    void rememberMarks();
    void confirm();

    QSqlDatabase m_db;
    bool m_multiple = false;
    bool m_topmost = false;
    bool m_busy = false;
    // A check box was clicked since the mouse went down: the click that
    // follows must not toggle the mark again.
    bool m_markedByBox = false;
    QTreeWidgetItem* m_lastChecked = nullptr;
};
