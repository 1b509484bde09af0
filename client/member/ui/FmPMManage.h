#pragma once
// The member manager: the organization tree of the user's scope on the left,
// the members of the selected organization in the list, the information
// sheet of the current person below it, and the function menu of the member
// module with its dispatcher, which checks the user's right again and the
// function's own refusals before each function runs.
//
// SQLBuilder holds the stored list columns with the member condition;
// ListBuilder is what the list shows: SQLBuilder and the selected
// organization (or the name search), and any column sort.

#include "client/member/ui/FmPMSearchResult.h"

#include <QHash>

class QAction;
class QLineEdit;
class QMenu;
class QMenuBar;
class QTreeWidgetItem;
class TFastTreeView;

class TfmPMManage : public TfmPMSearchResult {
    Q_OBJECT
public:
    explicit TfmPMManage(QWidget* parent = nullptr);

    // False (after saying why) when there is no organization to list.
    bool PrepareList(std::unique_ptr<TSQLBuilder> builder, const QString& businessName) override;
    void RefreshList() override;
    void AddBaseCondition() override;

    // Runs a function of the menu by its number (as its action does).
    void Dispatch(int functionId);
    QAction* FunctionAction(int functionId) const { return m_actions.value(functionId); }

    void LoadTree();
    TFastTreeView* Tree() const { return TWvParty; }
    // Selects the organization's node and lists its members.
    void SelectOrganization(const QString& code);
    // "开始查询": members below the selected organization by name or initials.
    void SearchByName(const QString& text);
    const QString& SelectedCode() const { return SelectedOrgCode; }
    QString StatusText(int panel) const;
    // The list's pop-up menu; null while the list is empty.
    QMenu* ListMenu() const { return m_listMenu; }
    // Enables the pop-up items for the current row (as opening the menu does).
    void PrepareListMenu();
    // The reminder of pending transfers, at most once per window (the
    // window runs it when first shown).
    void ShowTransferNotices();

protected:
    void ShowCount() override;
    void showEvent(QShowEvent* event) override;

private:
    void buildFunctions();
    void buildListMenu();
    void treeSelected(QTreeWidgetItem* node);
    void selectFirstNode();
    void setListMenu(bool withLocate);
    void newMember();
    void modifyMember();
    void deleteMember();
    void listSettings();
    void locateOrganization();
    void showHelp();

    TFastTreeView* TWvParty;
    QLineEdit* edtName;
    QPushButton *btnName, *btnInsert, *btnModify, *btnDelete, *btnListSet;
    QMenuBar* MainMenu;
    QMenu* m_popup;
    QMenu* m_listMenu = nullptr;
    QAction* m_locate = nullptr;
    QList<QLabel*> m_panels;
    QHash<int, QAction*> m_actions;

    QString SelectedOrgCode;
    QString SelectedOrgCategory;
    QString SelectedOrgName;
    bool NameSearchActive = false;
    int TransferNoticeMask = 0;
    bool TransferNoticeShown = false;
};

// Makes the member manager the opener of the main window's member command.
void InstallMemberManager();
