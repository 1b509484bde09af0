#pragma once
// The organization card ("党组织信息登记表"): the registration items of one
// organization, the units it belongs to and the ways to its leadership team
// and rewards. It is the only place where an organization is created or its
// code changed: a new organization gets its code below the parent and its
// dependent rows in the same transaction; a changed code is carried through
// the whole subtree after the user confirms it.

#include "client/records/ui/FmBasicRegCard.h"

#include <QSet>
#include <QStringList>

class QGroupBox;
class QLineEdit;
class QStandardItemModel;
class QTableView;
class TCustomDBLookUpCombox;

class TFmOrgRegCard : public TFmBasicRegCard {
    Q_OBJECT
public:
    explicit TFmOrgRegCard(QWidget* parent = nullptr);
    ~TFmOrgRegCard() override;

    // The code field is locked (an ordinary user of a network client may not
    // change his own organization's code).
    void SetCodeLocked(bool locked) { m_codeLocked = locked; }

    // 1 when name, category, code or units changed.
    int CardChanged() const { return m_cardChanged; }
    // Handed back on close: code, name, parent code, category of the stored
    // organization; all empty when a new organization was never saved.
    QStringList CardResult() const { return m_cardResult; }

    QLineEdit* CodeEdit() const { return m_codeEdit; }
    // The parent's part shown before the code field (hidden for a top one).
    QLineEdit* ParentCodePart() const { return m_parentPart; }
    QTableView* UnitsGrid() const { return m_units; }
    // "新  增" of a new child: another new organization below the same parent.
    void AppendNew();
    void AddUnit();
    // "保存单位": the units changed in the grid, checked and stored together;
    // false when refused (the message shown, the cell focused, edits kept).
    bool SaveUnits();
    // "撤销修改": the units as stored.
    void CancelUnitEdits();
    // Before the card leaves the record: changed units are offered for
    // saving ("单位信息已经修改,是否保存？"); No drops them. False when the
    // save was refused.
    bool OfferUnitSave();
    // Double click on the units grid: the row's unit, a new one on a blank row.
    void EditUnit();
    void DeleteUnit();
    void MoveUnit(bool up);
    void OpenLeaders();
    void OpenRewards();

    bool IsEditing() const override;

protected:
    void OpenRecord() override;
    bool SaveRecordNow() override;
    void UndoRecord() override;
    void CardClosing() override;

private:
    void buildLayout();
    void setCodeEditShape(const QString& parentCode);
    void paintRequired();
    void categoryChanged();
    void reloadUnits();
    void showUnitEditState();
    // The unit dialog (mode 1 new, 2 the named unit); units reload afterwards.
    void openUnit(int mode, const QString& unit);
    void afterNewSaved();
    void afterExistingSaved(const QString& oldName, const QString& oldCategory);
    bool changeCode(const QString& newCode);
    // Saves the card's entries as another new organization below the parent
    // of the one just added.
    bool saveAsNewSibling();
    QString savedOrgCode() const;
    bool requireSavedOrg(const QString& message);
    void resetCodeEdit();

    QLineEdit* m_codeEdit = nullptr;
    QLineEdit* m_parentPart = nullptr; // the parent's code and ".", read-only
    QTableView* m_units = nullptr;
    QStandardItemModel* m_unitModel = nullptr;
    static constexpr int kUnitItemRole = Qt::UserRole + 1; // the cell's item
    static constexpr int kUnitCodeRole = Qt::UserRole + 2; // the value as stored
    QSet<int> m_editedUnitRows;
    bool m_loadingUnits = false;
    QPushButton *btnSaveUnits = nullptr, *btnCancelUnits = nullptr;
    QPushButton *btnAddUnit = nullptr, *btnDeleteUnit = nullptr, *btnUnitUp = nullptr, *btnUnitDown = nullptr;
    QPushButton *btnLeaders = nullptr, *btnRewards = nullptr;

    QString m_oldCode; // the stored code of the organization
    QString m_ownSection; // what the code field showed when loaded
    bool m_newRecordPending = false;
    bool m_justCreated = false; // the card shows the organization it has just added
    bool m_openedForModify = false;
    bool m_codeLocked = false;
    int m_cardChanged = 0;
    QStringList m_cardResult;
};
