#pragma once
// The base of the registration cards: a fixed-layout form showing one record
// with its items laid out as on the paper sheet. Its data controls are named
// after their items ("DBEdit_" + set + "_" + item), so the card binds code
// boxes to their code tables and moves values between controls and record
// by name. It walks the caller's list (prior/next), asks to save before
// leaving an edited record, and saves through the save pipeline.

#include "client/shell/ui/FmBasicForm.h"

#include <QHash>
#include <QStringList>

#include <memory>

class QLabel;
class QPushButton;
class QHBoxLayout;
class TRecordSet;

class TFmBasicRegCard : public TFmBasicForm {
    Q_OBJECT
public:
    explicit TFmBasicRegCard(QWidget* parent = nullptr);
    ~TFmBasicRegCard() override;

    // Set before the card is shown.
    void SetCardKey(const QString& key) { m_cardKey = key; }
    void SetCardMode(const QString& mode) { m_cardMode = mode; }
    void SetSubSetKey(const QString& key) { m_subSetKey = key; }
    void SetCardCategory(const QString& category) { m_cardCategory = category; }
    void SetCardBusiness(const QString& business) { m_cardBusiness = business; }
    // The keys of the caller's list and the position of the card's record.
    void SetNavigationSet(const QStringList& keys, int position);

    const QString& Key() const { return m_cardKey; }
    const QString& Mode() const { return m_cardMode; }
    bool Saved() const { return m_cardSaved; }

    // Loads the record for the key and mode (also done when shown).
    void LoadCard();
    // The card's own buttons, so that callers and tests run them as the user does.
    void Prior();
    void Next();
    // Saves the record being edited; true when saved or nothing was edited.
    bool Save();
    void CancelEdit();
    // Whether the record is new or its controls differ from it.
    virtual bool IsEditing() const;

    // Splits a control name "DBEdit_D01_D0121" / "Edit_D01_D0107" into set
    // and item; empty parts for other names.
    static QPair<QString, QString> ControlItem(const QString& objectName);

protected:
    // Called on show: the prior/next buttons and the position by the mode.
    virtual void ShowNavigation();
    // The card's own show step: opens its record for CardKey and CardMode.
    virtual void OpenRecord() = 0;
    // Saves the record; the card's checks and its follow-up work.
    virtual bool SaveRecordNow() = 0;
    // Prior/next reached the key of the caller's list: the organization card
    // takes it as CardKey; a person's card as its SubSetKey.
    virtual void NavigatedTo(const QString& key) { m_cardKey = key; }
    // "撤  消": mode "1" undoes the changes, mode "0" starts a fresh new record.
    virtual void UndoRecord();

    // Binds every named code box of the layout to its item's code table and
    // gives the named edits and boxes the Enter key as Tab.
    void BindControls();
    // Values between the named controls of the record's set and the record.
    void RecordToControls();
    void ControlsToRecord();
    QWidget* ItemControl(const QString& item) const;
    // The named edits and code boxes of the record's items, with their item.
    QList<QPair<QWidget*, QString>> BoundControls() const;
    static QString ControlValue(const QWidget* control);
    // "是否保存修改？" when the record is being edited; Yes saves. False
    // when the save was refused (the caller stays).
    bool AskToSave();

    // After the question on closing, before the card goes.
    virtual void CardClosing() { }
    void reject() override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The record the card shows, opened by the derived card.
    TRecordSet* QryRegCard() const { return m_record.get(); }
    void SetRecord(std::unique_ptr<TRecordSet> record);
    const QString& CardKey() const { return m_cardKey; }
    const QString& CardMode() const { return m_cardMode; }
    const QString& SubSetKey() const { return m_subSetKey; }
    const QString& CardCategory() const { return m_cardCategory; }
    const QString& CardBusiness() const { return m_cardBusiness; }
    void MarkSaved() { m_cardSaved = true; }
    // The key at the card's place in the caller's list changed (a re-code).
    void ReplaceNavigationKey(const QString& oldKey, const QString& newKey);

    QWidget* Body; // the derived card's layout goes here
    QHBoxLayout* ButtonRow;
    QPushButton *btnPrior, *btnNext, *btnInsert, *btnDelete, *btnCancel, *btnSave, *btnCopy, *btnClose;
    QLabel *lblPosition, *lblCount;

private:
    void moveBy(int step);

    std::unique_ptr<TRecordSet> m_record;
    QString m_cardKey;
    QString m_cardMode = QStringLiteral("0");
    QString m_subSetKey;
    QString m_cardCategory;
    QString m_cardBusiness;
    QStringList m_navigationKeys;
    int m_navigationPos = -1;
    bool m_cardSaved = false;
    bool m_tabOrderSet = false;
};
