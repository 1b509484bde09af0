#pragma once
// The list of organizations found by a search: the record list with the
// buttons to modify the current organization on its card, batch modify,
// print, save the list as a file and close, and the row count.

#include "client/records/ui/FmBasicInfoMain.h"

class QLabel;
class QPushButton;
class QStatusBar;
class QWidget;

class TfmOrgSearchResult : public TFmBasicInfoMain {
    Q_OBJECT
public:
    explicit TfmOrgSearchResult(QWidget* parent = nullptr);

    bool PrepareList(std::unique_ptr<TSQLBuilder> builder, const QString& businessName) override;
    void RefreshList() override;

    // "修改组织": the card of the current row, walking the listed rows.
    void ModifyCurrent();

protected:
    void CurrentRowChanged(int row) override;
    bool SubSetBeforeInsert(TRecordSet& record) override;
    void SubSetAfterInsert(TRecordSet& record) override;
    // An organization's own items saved from the sheet meet the card's
    // checks: its required items are never saved empty.
    QString SubSetBeforePost(TRecordSet& record) override;
    void SubSetAfterDelete(TRecordSet& record) override;
    void SubSetGridDblClick(QTableView* grid) override;
    void SheetControlsCreated() override;
    // Shows the count of the list in the status bar.
    virtual void ShowCount();
    // Opens the card of the current row; true when it changed anything.
    bool OpenCardOfCurrent(bool codeLocked, QStringList* result = nullptr);
    QStringList ListedKeys();
    // The unit dialog for the unit of that name of the current organization,
    // a new unit when the name is empty; the units page reopens after a save
    // and after every new-unit dialog.
    void OpenUnitOfRow(const QString& unit);

    QWidget* Panel6;
    QPushButton *btnPMRegCard, *btnBatchUpdate, *btnPrint, *btnSaveAS, *btnClose;
    QStatusBar* StatusBar;
    QLabel* lblCount;
};
