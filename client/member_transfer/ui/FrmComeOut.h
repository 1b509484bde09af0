#pragma once
// The transfer-out wizard: persons of one organization chosen, the way
// (package on a medium, or a transfer record on a network installation),
// the receiving organization and validity (network), the transfer's date,
// type and new organization, and the folder of the packages (medium).

#include "client/member_transfer/DataManager.h"
#include "client/shell/ui/FmBasicForm.h"

#include <QList>
#include <QSqlDatabase>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class TFastTreeView;

namespace ComeOutMessages {
inline const QString ChoosePersonsFirst = QStringLiteral("请先选择人员！");
inline const QString ChooseOne = QStringLiteral("请选择一个转出人员！");
inline const QString OfferedEmpty = QStringLiteral("人员选择列表不能为空！");
inline const QString ChosenEmpty = QStringLiteral("转出人员列表不能为空！");
inline const QString TypeEmpty = QStringLiteral("请选择转出人员变动类别！");
inline const QString DateEmpty = QStringLiteral("请填写转离党支部日期！");
inline const QString DateLength = QStringLiteral("转离党支部日期长度应为8位！");
inline const QString NewOrgEmpty = QStringLiteral("请填写转往新单位党组织名称！");
inline const QString OutsideScope = QStringLiteral("转出人员所属党组织不在您管理的范围内！");
} // namespace ComeOutMessages

class TfrmComeOut : public TFmBasicForm {
    Q_OBJECT
public:
    enum Page { pgPersons, pgWay, pgReceiver, pgInfo, pgFolder };

    // network: the installation may transfer over the network (never for
    // applicants).
    TfrmComeOut(QSqlDatabase db, bool network, bool applicants, QWidget* parent = nullptr);
    ~TfrmComeOut() override;

    // Shows the wizard modally; true when at least one person was transferred.
    // After members left on packages it stays open with "介绍信" and
    // "党员卡片", which print for them, until closed.
    static bool Execute(QSqlDatabase db, bool network, bool applicants, QWidget* owner);
    // From a manager's function: the user's right to it checked again, the
    // network way offered on network installations. True when persons left.
    static bool OpenFromFunction(QSqlDatabase db, int functionId, bool applicants, QWidget* owner);
    bool Transferred() const { return m_transferred; }
    // The members (category 4 or 5 before) this run transferred, whose
    // introduction letters and cards are printed.
    QStringList TransferredMembers() const;

    // The controls, so that tests use them as a user does.
    int CurrentPage() const;
    TFastTreeView* OrgTree() const { return m_orgTree; }
    QListWidget* Offered() const { return m_offered; }
    QListWidget* Chosen() const { return m_chosen; }
    QRadioButton* NetworkWay() const { return m_networkWay; }
    TFastTreeView* ReceiveTree() const { return m_receiveTree; }
    QLineEdit* Days() const { return m_days; }
    QLineEdit* OutDate() const { return m_outDate; }
    QComboBox* ChangeType() const { return m_changeType; }
    QLineEdit* NewOrg() const { return m_newOrg; }
    QLineEdit* Folder() const { return m_folder; }
    QPushButton* Button(const char* name) const;

private:
    void orgChosen();
    void moveSelected(bool all);
    void moveBack(bool all);
    void next();
    void prior();
    void finish();
    bool checkInfo();
    bool checkScope();
    void goTo(int page);
    void runNetwork();
    void runMedium();
    void printForTransferred(const QString& kind);
    void showPrintButtons();
    QString doneText(const QString& tail) const;

    QSqlDatabase m_db;
    bool m_network;
    bool m_applicants;
    bool m_transferred = false;
    QList<int> m_history;
    QList<TTransferEntry> m_entries;
    QStackedWidget* m_pages;
    TFastTreeView* m_orgTree;
    QListWidget* m_offered;
    QListWidget* m_chosen;
    QRadioButton* m_mediumWay;
    QRadioButton* m_networkWay;
    TFastTreeView* m_receiveTree;
    QLineEdit* m_days;
    QLineEdit* m_outDate;
    QComboBox* m_changeType;
    QLineEdit* m_newOrg;
    QLineEdit* m_folder;
    QLabel* m_summary;
    QPushButton* m_prior;
    QPushButton* m_next;
    QPushButton* m_ok;
    QPushButton* m_letter;
    QPushButton* m_card;
};
