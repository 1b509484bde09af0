#pragma once
// The organization manager: the organization tree of the user's scope on the
// left, the selected organization with its siblings in the list, the
// function menu of the organization module, and the dispatcher that runs
// each function after checking the user's right to it again.

#include "client/org/ui/FmOrgSearchResult.h"

#include <QHash>

class QAction;
class QLineEdit;
class QMenu;
class QMenuBar;
class QTreeWidgetItem;
class TFastTreeView;

class TfmOrgManage : public TfmOrgSearchResult {
    Q_OBJECT
public:
    explicit TfmOrgManage(QWidget* parent = nullptr);

    bool PrepareList(std::unique_ptr<TSQLBuilder> builder, const QString& businessName) override;

    // Runs a function of the menu by its number (as its action does).
    void Dispatch(int functionId);
    QAction* FunctionAction(int functionId) const { return m_actions.value(functionId); }

    // The tree from D01 within the user's scope.
    void LoadTree();
    TFastTreeView* Tree() const { return TWvParty; }
    // Selects the organization's node and lists it with its siblings.
    void SelectOrganization(const QString& code);
    // "开始查询": organizations below the selected one whose name contains the text.
    void SearchByName(const QString& name);
    const QString& SelectedCode() const { return SelectedOrgCode; }
    QString StatusText(int panel) const;
    // The list's pop-up menu.
    QMenu* ListMenu() const { return m_listMenu; }

protected:
    // Where the tree export and import dialogs ask for their file; tests
    // answer for the user.
    virtual QString ChooseFile(bool save, const QString& folder, const QString& proposed, const QString& filter);
    void CurrentRowChanged(int row) override;
    void SubSetAfterPost(TRecordSet& record) override;
    void ShowCount() override;

private:
    void buildFunctions();
    void addSheetButtons();
    void sheetPageChanged(const QString& table);
    void moveSheetRow(bool up);
    void treeSelected(QTreeWidgetItem* node);
    void newOrganization();
    void innerWholeTransfer();
    void orderRows(int functionId);
    void wholeTransferIn();
    void printOrgRoster();
    void printLeaderRoster();
    void modifyOrganization();
    void deleteOrganization();
    void exportTree();
    void importTree();
    void showHelp();
    void selectFirstNode();
    bool requireNode();
    std::unique_ptr<TSQLBuilder> scopedBuilder() const;

    TFastTreeView* TWvParty;
    QLineEdit* edtName;
    QPushButton *btnName, *btnInsert, *btnModify, *btnDelete;
    QPushButton *btnPickLeaders = nullptr, *btnRowUp = nullptr, *btnRowDown = nullptr;
    QMenuBar* MainMenu;
    QMenu* m_listMenu;
    QList<QLabel*> m_panels;
    QHash<int, QAction*> m_actions;

    QString SelectedOrgCode;
    QString SelectedOrgCategory;
    QString ListedParentCode = QStringLiteral("001");
    bool TreeSyncSuppressed = false;
    bool NameSearchActive = false;
};

// Makes the organization manager the opener of the main window's
// organization command.
void InstallOrgManager();
