#pragma once
// The member-change wizard: a member left the party, died or had his
// membership stopped. Without a given person the first page chooses him
// from the user's organizations; the second takes the date and the type
// (on leaving also the reason, the approving authority and its level) and
// saves the change after the user confirms it.

#include "client/member_transfer/MemberChange.h"
#include "client/shell/ui/FmBasicForm.h"

#include <QSqlDatabase>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class TFastTreeView;

class TPartyMemberChange : public TFmBasicForm {
    Q_OBJECT
public:
    TPartyMemberChange(QSqlDatabase db, TMemberChangeKind kind, const QString& personKey, QWidget* parent = nullptr);
    ~TPartyMemberChange() override;

    // Runs the wizard modally; true when the change was saved. An empty
    // person key starts on the person-choice page.
    static bool Execute(QSqlDatabase db, TMemberChangeKind kind, const QString& personKey, QWidget* owner);
    bool Saved() const { return m_saved; }

private:
    void buildChoicePage();
    void buildChangePage();
    void organizationChosen();
    void next();
    void back();
    void showPerson(const QString& key);
    void confirm();
    TMemberChangeRequest request() const;

    QSqlDatabase m_db;
    TMemberChangeKind m_kind;
    TMemberChangePerson m_person;
    bool m_saved = false;
    bool m_personGiven;

    QStackedWidget* m_pages;
    TFastTreeView* tvOrg = nullptr;
    QListWidget* lstMembers = nullptr;
    QLabel* lblPerson;
    QLineEdit* edtDate;
    QButtonGroup* m_types;
    QComboBox* cbReason = nullptr;
    QLineEdit* edtAuthority = nullptr;
    QComboBox* cbLevel = nullptr;
    QPushButton *btnBack, *btnNext, *btnOk;
};
