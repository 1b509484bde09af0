#pragma once
// The ordering window: members of a list by the sort numbers typed into the
// list (kind "1", "保  存"), the leadership team (kind "2", D30) and the
// units (kind "3", D16) of one organization by moving a row up or down,
// which swaps it with its neighbour after the rows were numbered 1..n.

#include "client/query/SQLBuilder.h"
#include "client/shell/ui/FmBasicForm.h"

#include <memory>

class QPushButton;
class QStandardItemModel;
class QTableView;

class TFmManageID : public TFmBasicForm {
    Q_OBJECT
public:
    explicit TFmManageID(QWidget* parent = nullptr);
    ~TFmManageID() override;

    // Kind "1": a copy of the member list's builder (its conditions and sort stay).
    void SetSQLBuilder(const TSQLBuilder& builder) { m_builder = builder.Clone(); }
    // Reads the rows (renumbering leaders and units first); false after
    // saying why when they cannot be read. OpenManageID also shows the
    // window modally.
    bool PrepareManageID(const QString& business, const QString& kind, const QString& orgCode);
    int OpenManageID(const QString& business, const QString& kind, const QString& orgCode);

    QTableView* Grid() const { return grdRows; }
    QStandardItemModel* Model() const { return m_model; }
    // The row showing the person (kind "1") or the row identity, or -1.
    int RowOfKey(const QVariant& key) const;
    // The column of the sort number.
    static constexpr int SortColumn = 0;

    // "上  移" / "下  移" on the current row, "保  存" of the typed numbers.
    void MoveCurrent(bool up);
    bool SaveOrder();

    QPushButton *btnUp, *btnDown, *btnSave, *btnClose;

private:
    void load();
    QString orderedSet() const;

    QTableView* grdRows;
    QStandardItemModel* m_model;
    std::unique_ptr<TSQLBuilder> m_builder;
    QString m_business, m_kind, m_orgCode;
};
