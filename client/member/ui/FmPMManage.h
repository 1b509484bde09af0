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

#include "client/member/MemberFunctionRules.h"
#include "client/member/ui/FmPMSearchResult.h"

#include <QHash>

#include <functional>
#include <memory>

class QAction;
class QLineEdit;
class QMenu;
class QMenuBar;
class QTreeWidgetItem;
class TFastTreeView;

// What the managers of members, applicants and former members do not
// share: names, the module of their menu, the functions of their buttons
// (0: no such button), the sorting of the list, the pop-up items of the
// current row and whether they remind of pending transfers.
struct TPersonManagerKind {
    QString ObjectName, Title, ModuleRoot;
    int NewFunction = 0, ModifyFunction = 0, DeleteFunction = 0, ListSettingsFunction = 0;
    QString NewCaption, ModifyCaption, DeleteCaption;
    QStringList Sorts;
    QStringList RowItems; // "-" a separator
    bool TransferNotices = false;
};

class TfmPMManage : public TfmPMSearchResult {
    Q_OBJECT
public:
    explicit TfmPMManage(QWidget* parent = nullptr);

    // Opens the former members of an organization (modal). Installed by
    // InstallMemberManager: the former members' manager derives from this
    // one, so this one does not name it.
    using TFormerMembersOpener = std::function<void(QWidget* owner, std::unique_ptr<TSQLBuilder> builder,
                                                    const QString& businessName, const QString& orgCode)>;
    static void SetFormerMembersOpener(TFormerMembersOpener opener);

    // False (after saying why) when there is no organization to list.
    bool PrepareList(std::unique_ptr<TSQLBuilder> builder, const QString& businessName) override;
    void RefreshList() override;
    void AddBaseCondition() override;

    // Runs a function of the menu by its number (as its action does).
    virtual void Dispatch(int functionId);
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
    TfmPMManage(const TPersonManagerKind& kind, QWidget* parent);
    // The manager as a function finds it.
    TMemberFunctionState FunctionState();
    const QString& SelectedName() const { return SelectedOrgName; }
    QPushButton* AddTopButton(const char* name, const QString& caption);
    // The card for a new person of the selected organization, the card of
    // the current person, deleting him, and the list's columns.
    void NewPerson();
    void ModifyPerson();
    void DeletePerson();
    void ChooseListColumns();
    // The help page of the manager ("2.3" members, "2.4" applicants).
    void ShowHelpPage(const QString& page);
    // The roster of the persons of these categories in organizations the
    // user chooses ("打印党员名册--选择党组织").
    void printRosterOfChosen(const QStringList& categories);
    void ShowCount() override;
    void showEvent(QShowEvent* event) override;

private:
    void buildFunctions(const TPersonManagerKind& kind);
    void buildListMenu(const QStringList& rowItems);
    void treeSelected(QTreeWidgetItem* node);
    void selectFirstNode();
    void setListMenu(bool withLocate);
    void locateOrganization();
    // The member change of the function for the current row's person.
    void changeCurrentMember(int function);
    // The transfer list, under its right; the list refreshes after a change.
    void openTransferList();

    TFastTreeView* TWvParty;
    QLineEdit* edtName;
    QPushButton *btnName, *btnInsert = nullptr, *btnModify = nullptr, *btnDelete = nullptr, *btnListSet = nullptr;
    QHBoxLayout* m_top;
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
    bool m_transferNotices;
    QStringList m_sorts;
};

// Makes the member manager the opener of the main window's member command,
// and the former members' manager the opener of its former-members function.
void InstallMemberManager();
