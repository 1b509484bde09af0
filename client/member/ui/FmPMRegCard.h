#pragma once
// The member registration card ("党员信息登记表"): one member's basic data
// (A01) with his latest education (A08), latest work post (A98), joining
// data (C02) and branch data (C03) on one form. A save writes all five sets
// in one transaction with the cross-set updates and the person's dependent
// rows; a new person gets his key, initials and place in the organization
// then. From the card the user reaches the person's other sets.

#include "client/records/ui/FmBasicRegCard.h"

#include <memory>

class QComboBox;
class TCardRecord;
class TPhotoBox;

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
    void OpenRecord() override;
    bool SaveRecordNow() override;
    void UndoRecord() override;
    void NavigatedTo(const QString& key) override;

private:
    void buildLayout();
    void paintRequired();
    void loadControls();
    void storeControls();
    void fillBeforeSave();
    bool focusItem(const QString& item);
    bool requireSavedPerson();
    void openPersonWindow(int functionId);
    QList<TRecordSet*> records() const;
    QString controlText(const QWidget* control) const;
    void setControlText(QWidget* control, const QString& value);

    std::unique_ptr<TRecordSet> m_a08, m_a98, m_c02, m_c03;
    std::unique_ptr<TCardRecord> m_values;
    QComboBox* m_unitBox = nullptr;
    TPhotoBox* m_photo = nullptr;
};
