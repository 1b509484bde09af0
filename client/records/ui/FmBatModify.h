#pragma once
// "批量修改": sets one item of one information set to one value on all the
// records of the caller's list or on the rows the user selects. Changes stay
// pending in the grid until "保  存" writes them in one transaction.

#include "client/check/Clock.h"
#include "client/records/BatchModify.h"
#include "client/shell/ui/FmBasicForm.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QStandardItemModel;
class QTableView;
class TCustomDBLookUpCombox;
class TDBField;
class TSQLBuilder;

class TFmBatModify : public TFmBasicForm {
    Q_OBJECT
public:
    explicit TFmBatModify(QWidget* parent = nullptr);
    ~TFmBatModify() override;

    // A copy of the caller's list builder: its conditions choose the records.
    void SetBatchBuilder(const TSQLBuilder& builder);
    // The member manager's organization: allows the unit item A0162.
    void SetOrgCode(const QString& code) { m_orgCode = code; }
    void SetClock(const TClock* clock) { m_clock = clock; }
    // Fills the choosers and the grid for the business with the set named
    // by the caller first; OpenBatchModify also shows the window modally.
    // False (after saying why) when the rows cannot be read.
    bool PrepareBatchModify(const QString& business, const QString& setName);
    int OpenBatchModify(const QString& business, const QString& setName);

    const TBatchModifyRows& Rows() const { return m_rows; }
    // The items the item chooser offers, by name.
    QStringList OfferedItems() const;
    // Chooses the set and the item as the choosers do.
    void ChooseSet(const QString& set);
    void ChooseItem(const QString& item);
    // The value editor of the chosen item (line edit, code box or unit list).
    QWidget* ValueEditor() const;
    // The grid's rows, to select as the user does.
    QTableView* Grid() const { return grdRows; }

    // "开始处理", "保  存", "撤  销".
    bool ApplyValue();
    bool SaveChanges();
    void UndoChanges();
    // A click on the column's title (0 the name column).
    void SortByColumn(int column);

    QComboBox *cbxSet, *cbxItem, *cbxUnit;
    QLineEdit* edtValue;
    TCustomDBLookUpCombox* cbxCode;
    QCheckBox* chkAll;
    QPushButton *btnApply, *btnSave, *btnUndo, *btnClose;
    QLabel* lblCount;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setChosen(int index);
    void itemChosen(int index);
    void loadRows(const QString& set);
    void fillGrid();
    const TDBField* chosenItem() const;
    QString valueText() const;

    QTableView* grdRows;
    QStandardItemModel* m_model;
    QStackedWidget* m_editors;
    std::unique_ptr<TSQLBuilder> m_builder;
    TBatchModifyRows m_rows;
    QString m_business, m_orgCode;
    const TClock* m_clock = nullptr;
    int m_sortColumn = -1;
    bool m_sortDescending = false;
};
