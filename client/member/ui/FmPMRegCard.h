#pragma once
// The member registration card ("党员信息登记表"): one member's basic data
// (A01) with his latest education (A08), latest work post (A98), joining
// data (C02) and branch data (C03) on one form. A save writes all five sets
// in one transaction with the cross-set updates and the person's dependent
// rows; a new person gets his key, initials and place in the organization
// then. From the card the user reaches the person's other sets.

#include "client/member/MemberCard.h"
#include "client/records/ui/FmBasicRegCard.h"

#include <memory>
#include <vector>

class QComboBox;
class TCardRecord;
class TPhotoBox;

// What a kind of person's card shows: its sets (the person's basic data
// first), the layout, the items painted as required, the items "复制输入"
// carries, the buttons to the person's other records and their functions.
struct TPersonCardForm {
    struct TItem {
        const char* Label;
        const char* Set;
        const char* Item;
        bool Code;
    };
    struct TButton {
        const char* Name;
        const char* Caption;
        int Function;
    };
    QString ObjectName, Title, Business, GroupCaption;
    QStringList Sets;
    QString SetNames; // the sets the cross-set updates follow
    QString Sql; // the card's items, for the operation log
    QList<TItem> Layout;
    QStringList Required;
    QStringList CopiedItems;
    QList<TButton> Buttons;
    QString BranchItem; // the item of the person's organization in his branch or application set
    bool Photo = false;
};

class TFmPMRegCard : public TFmBasicRegCard {
    Q_OBJECT
public:
    explicit TFmPMRegCard(QWidget* parent = nullptr);
    ~TFmPMRegCard() override;

    bool IsEditing() const override;
    // The person shown (A0000); empty for a new person not yet saved.
    QString PersonKey() const;
    // The record of one of the card's sets ("A01", "A08", "A98", "C02", "C03").
    TRecordSet* RecordOfSet(const QString& set) const;

    // "新  增": another new member of the organization.
    void AppendNew();
    // "复制输入": a new member with the organization, education and branch
    // entries of the current one.
    void CopyInput();
    // The unit drop-down (A0162) learns the units of the person's
    // organization, as opening it does.
    QComboBox* UnitBox() const { return m_unitBox; }
    TPhotoBox* PhotoBox() const { return m_photo; }
    void FillUnits();

    // The windows of the person's other sets, one per button.
    void OpenPosts();
    void OpenAppraisals();
    void OpenRewards();
    void OpenTitles();
    void OpenFlowing();
    void OpenDifficulty();
    void OpenAbroad();

protected:
    TFmPMRegCard(const TPersonCardForm& form, QWidget* parent);
    const TPersonCardForm& Form() const { return m_form; }
    // The card's entries as one record of all its sets.
    const TCardRecord& Values() const { return *m_values; }
    // The checks before the birth date is read from the identity number,
    // and the rest.
    virtual TMemberCardRefusal CheckEntries();
    virtual TMemberCardRefusal CheckContent();
    // The values of this kind of card filled in once the checks pass
    // (after the ones every person's card fills in).
    virtual void FillBeforeSave();
    // The card's row of a set, for the card's rules.
    TCardRowOf rowOf() const;
    // The place of a new person among those of his organization.
    virtual int NextSortId(const QSqlDatabase& db, const QString& orgCode);
    // Opens the window of one of the person's other records.
    virtual void OpenPersonWindow(int functionId, const QString& personKey, const QString& personName);
    void OpenRecord() override;
    bool SaveRecordNow() override;
    void UndoRecord() override;
    void NavigatedTo(const QString& key) override;

private:
    // The card's checks before a save: a message refuses it.
    QString checkBeforeSave();
    // What the card fills in once the checks pass.
    void prepareForSave();
    void buildLayout();
    void paintRequired();
    void loadControls();
    void storeControls();
    void setOrganization(const QString& org);
    bool focusItem(const QString& item);
    bool requireSavedPerson();
    void openPersonWindow(int functionId);
    QList<TRecordSet*> records() const;
    QString controlText(const QWidget* control) const;
    void setControlText(QWidget* control, const QString& value);

    TPersonCardForm m_form;
    std::vector<std::unique_ptr<TRecordSet>> m_others; // the sets after A01, in the form's order
    std::unique_ptr<TCardRecord> m_values;
    QComboBox* m_unitBox = nullptr;
    TPhotoBox* m_photo = nullptr;
};
