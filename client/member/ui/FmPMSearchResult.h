#pragma once
// The list of party members found by a search: the record list of persons
// (key A0000) with the information sheet of the current person, the buttons
// for the member card, batch changes, printing, saving the list as a file
// and closing, and the row count. The sheet's rows derive their dependent
// items before saving; the person's unit is chosen from the units of his
// organization.

#include "client/member/MemberFunctions.h"
#include "client/records/ui/FmBasicInfoMain.h"

class QLabel;
class QPushButton;
class QStatusBar;
class QWidget;
class TFmPMRegCard;

class TfmPMSearchResult : public TFmBasicInfoMain {
    Q_OBJECT
public:
    explicit TfmPMSearchResult(QWidget* parent = nullptr);

    // False (after saying so) when the search found nobody.
    bool PrepareList(std::unique_ptr<TSQLBuilder> builder, const QString& businessName) override;
    void RefreshList() override;

protected:
    void CurrentRowChanged(int row) override;
    // A row of the sheet derives its dependent items before it is saved.
    QString SubSetBeforePost(TRecordSet& record) override;
    // A new work post ends the one before it.
    void SubSetAfterPost(TRecordSet& record) override;
    // The person's unit is chosen from the units of his organization.
    void SheetControlsCreated() override;
    virtual void ShowCount();
    // The person items the window itself needs in the list.
    void RequirePersonItems();
    // The person category (A0159) of the current row.
    QString CurrentCategory();
    // The person's card: mode "0" a new person of the organization cardKey;
    // mode "1" the current row's person, the list as the card's navigation
    // set. The list is refreshed afterwards.
    void OpenMemberCard(const QString& mode, const QString& cardKey);
    // The card of the list's kind of person: the applicant card for
    // "ApplyPartyMember", the member card otherwise.
    virtual std::unique_ptr<TFmPMRegCard> MakeCard();
    // Whether the list holds applicants.
    bool ListsApplicants() const;
    // The function whose right the card button needs ("修改党员").
    void SetModifyFunction(int functionId) { m_modifyFunction = functionId; }
    // The functions whose rights "批量增加" and "批量修改" need.
    void SetBatchFunctions(int addFunction, int modifyFunction)
    {
        m_batchAddFunction = addFunction;
        m_batchModifyFunction = modifyFunction;
    }

    QWidget* Panel6;
    QPushButton *btnPMRegCard, *btnBatchUpdate, *btnBatchAdd, *btnPrint, *btnSaveAS, *btnClose;
    QStatusBar* StatusBar;
    QLabel* lblCount;

private:
    int m_modifyFunction;
    int m_batchAddFunction = MemberFunction::BatchAdd;
    int m_batchModifyFunction = MemberFunction::BatchModify;
};

// The list of applicants found by a search ("申请人查询结果").
class TfmAppPMSearchResult : public TfmPMSearchResult {
    Q_OBJECT
public:
    explicit TfmAppPMSearchResult(QWidget* parent = nullptr);
};

// The list of former members found by a search ("历史党员查询结果").
class TfmHisPMSearchResult : public TfmPMSearchResult {
    Q_OBJECT
public:
    explicit TfmHisPMSearchResult(QWidget* parent = nullptr);
};
