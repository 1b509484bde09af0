/*
 * Dialog that orders one list of the chosen organization. Kind "1" is members: rows come from a
 * clone of m_builder, sort numbers are typed into the grid, and SaveOrder writes the changed ones
 * together. Other kinds ("2" is D30, any other kind is D16) renumber the organization's rows on
 * opening; Up and Down then move one row at a time through MoveRow, each move written at once, and
 * the grid is reloaded. PrepareManageID must run before the dialog is shown, and OpenManageID
 * calls it before exec.
 */
#include "client/admin/ui/FmManageID.h"

#include "client/admin/RecordOrdering.h"
#include "client/org/OrgUnitOrder.h"
#include "client/query/CodeTexts.h"
#include "client/records/RecordConflict.h"
#include "client/shell/DMComPty.h"
#include "client/shell/ui/FmBasicForm.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/DBField.h"
#include "client/structure/OpenStructure.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// All three roles are stored on the sort-number cell of each row. kReadRole lets SaveOrder send
// only the rows whose typed text differs from what was loaded.
constexpr int kKeyRole = Qt::UserRole + 1; // A0000, or the row identity
constexpr int kOrgRole = Qt::UserRole + 2; // A0160 as read
constexpr int kReadRole = Qt::UserRole + 3; // the sort number as read

// The items each kind lists after the sort number.
QStringList listedItems(const QString& kind)
{
    // Kind "2" lists D30 items, kind "3" lists D16 items, and any other kind lists member items.
    if (kind == QLatin1String("2"))
        return {"D3004", "D3007", "D3017"};
    if (kind == QLatin1String("3"))
        return {"D1601A", "D1631", "D1634"};
    return {"A0101", "A0117"};
}

// The texts of a coded item's codes, as every list shows them; empty for an
// item without a code table.
QHash<QString, QString> codeTexts(const QString& set, const QString& item)
{
    // The map is empty when there is no current structure, the item is unknown, or it has no
    // lookup table; the values are then shown raw.
    const TDBField* f = CurrentStructure ? CurrentStructure->FindField(set, item) : nullptr;
    if (!f || !f->Lookup || f->Lookup->FromTable.isEmpty() || f->Lookup->DisplayField.isEmpty())
        return {};
    return TCodeTexts(ADOConParty()).Table(*f->Lookup);
}

QString caption(const QString& set, const QString& item)
{
    // Falls back to the item code when there is no structure or no caption.
    const TDBField* f = CurrentStructure ? CurrentStructure->FindField(set, item) : nullptr;
    return f && !f->Caption.isEmpty() ? f->Caption : item;
}

} // namespace

TFmManageID::TFmManageID(QWidget* parent) : TFmBasicForm(parent)
{
    setObjectName(QStringLiteral("TFmManageID"));
    auto* layout = new QHBoxLayout(this);
    grdRows = new QTableView(this);
    grdRows->setObjectName(QStringLiteral("grdRows"));
    m_model = new QStandardItemModel(this);
    grdRows->setModel(m_model);
    grdRows->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdRows->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(grdRows, 1);
    auto* buttons = new QVBoxLayout;
    const auto button = [this, buttons](const char* name, const QString& text) {
        return AddCommandButton(this, buttons, name, text);
    };
    btnUp = button("btnUp", QStringLiteral("上  移"));
    btnDown = button("btnDown", QStringLiteral("下  移"));
    btnSave = button("btnSave", QStringLiteral("保  存"));
    btnClose = button("btnClose", QStringLiteral("关  闭"));
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(btnUp, &QPushButton::clicked, this, [this] { MoveCurrent(true); });
    connect(btnDown, &QPushButton::clicked, this, [this] { MoveCurrent(false); });
    connect(btnSave, &QPushButton::clicked, this, &TFmManageID::SaveOrder);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
}

TFmManageID::~TFmManageID() = default;

QString TFmManageID::orderedSet() const
{
    // Kind "2" orders D30. Every other kind reaching here, including "3", orders D16.
    return m_kind == QLatin1String("2") ? QStringLiteral("D30") : QStringLiteral("D16");
}

bool TFmManageID::PrepareManageID(const QString& business, const QString& kind, const QString& orgCode)
{
    m_business = business;
    m_kind = kind;
    m_orgCode = orgCode;
    // Members get only Save, because their numbers are typed; the other kinds get only Up and
    // Down.
    const bool members = kind == QLatin1String("1");
    btnUp->setVisible(!members);
    btnDown->setVisible(!members);
    btnSave->setVisible(members);
    try {
        // Any failure is shown, and false keeps OpenManageID from showing the dialog.
        if (members && !m_builder)
            throw EVarnelError(QStringLiteral("没有要排序的党员列表。"));
        if (!members) {
            if (orgCode.isEmpty())
                throw EVarnelError(QStringLiteral("请先选择党组织！"));
            // Gaps and ties go before anything is moved.
            RenumberRows(ADOConParty(), orderedSet(), orgCode);
        }
        load();
    } catch (const std::exception& e) {
        ShowFailure(this, QStringLiteral("读取排序信息失败！"), e);
        return false;
    }
    return true;
}

int TFmManageID::OpenManageID(const QString& business, const QString& kind, const QString& orgCode)
{
    if (!PrepareManageID(business, kind, orgCode))
        return QDialog::Rejected;
    return exec();
}

void TFmManageID::load()
{
    const bool members = m_kind == QLatin1String("1");
    const QString set = members ? QStringLiteral("A01") : orderedSet();
    const QStringList items = listedItems(m_kind);
    // The code texts first: the rows' query must be the last one run.
    QList<QHash<QString, QString>> texts;
    for (const QString& item : items)
        texts << codeTexts(set, item);
    QSqlQuery q;
    if (members) {
        // The clone's fields are replaced so that the result's columns are SORTID, A0000, A0160
        // and then the listed items, which are the positions read below.
        std::unique_ptr<TSQLBuilder> b = m_builder->Clone();
        while (b->FieldCount() > 0)
            b->DeleteField(0);
        for (const char* item : {"SORTID", "A0000", "A0160"})
            b->AddFieldByName(set, QLatin1String(item));
        for (const QString& item : items)
            b->AddFieldByName(set, item);
        // A field that could not be added leaves the count short (4 instead of 5 with two listed
        // items), which would shift every column read below.
        if (b->FieldCount() != 3 + items.size())
            throw EVarnelError(QStringLiteral("信息结构中没有排序所需的信息项。"));
        q = ExecSql(ADOConParty(), b->BuildSQL(false, true, true));
    } else {
        // This query keeps the same column positions as the members' query, with ROW_ID in the key
        // position. Ordering by ROW_ID after SORTID shows ties in a stable order. Only constant
        // names are spliced into the statement.
        q = ExecSql(ADOConParty(),
                    QStringLiteral("SELECT SORTID, ROW_ID, D0107, %1 FROM %2 WHERE D0107 = ? ORDER BY SORTID, ROW_ID")
                        .arg(items.join(QStringLiteral(", ")), set),
                    {m_orgCode});
    }
    QStringList headers{caption(set, QStringLiteral("SORTID"))};
    for (const QString& item : items)
        headers << caption(set, item);
    // clear() also drops the headers, so they are set again.
    m_model->clear();
    m_model->setHorizontalHeaderLabels(headers);
    while (q.next()) {
        QList<QStandardItem*> row;
        auto* sort = new QStandardItem(q.value(0).toString());
        sort->setData(q.value(1), kKeyRole);
        sort->setData(q.value(2).toString().trimmed(), kOrgRole);
        sort->setData(q.value(0).toString(), kReadRole);
        if (!members)
            sort->setEditable(false);
        row << sort;
        for (int i = 0; i < items.size(); ++i) {
            const QString value = q.value(3 + i).toString();
            // The code text is looked up by the trimmed value. The raw value is shown when no text
            // exists.
            auto* cell = new QStandardItem(texts.at(i).value(value.trimmed(), value));
            cell->setEditable(false); // only the sort number is typed
            row << cell;
        }
        m_model->appendRow(row);
    }
    if (m_model->rowCount() > 0)
        grdRows->setCurrentIndex(m_model->index(0, SortColumn));
}

// Keys are compared as strings because the stored key comes from the query while MoveCurrent
// passes a qint64. Returns -1 when no row has the key.
int TFmManageID::RowOfKey(const QVariant& key) const
{
    for (int r = 0; r < m_model->rowCount(); ++r)
        if (m_model->item(r, SortColumn)->data(kKeyRole).toString() == key.toString())
            return r;
    return -1;
}

void TFmManageID::MoveCurrent(bool up)
{
    if (m_kind == QLatin1String("1"))
        return;
    const int row = grdRows->currentIndex().row();
    if (row < 0)
        return;
    // The row id is read before the reload, because load() rebuilds the model.
    const qint64 rowId = m_model->item(row, SortColumn)->data(kKeyRole).toLongLong();
    try {
        MoveRow(ADOConParty(), orderedSet(), m_orgCode, rowId, up);
        load();
    } catch (const std::exception& e) {
        ShowFailure(this, QStringLiteral("移动失败！"), e);
        return;
    }
    // The moved row stays the current one in its new place.
    const int now = RowOfKey(rowId);
    if (now >= 0)
        grdRows->setCurrentIndex(m_model->index(now, SortColumn));
}

bool TFmManageID::SaveOrder()
{
    if (m_kind != QLatin1String("1"))
        return false;
    QList<TMemberSortId> changed;
    for (int r = 0; r < m_model->rowCount(); ++r) {
        const QStandardItem* sort = m_model->item(r, SortColumn);
        // The comparison is on trimmed text: a typed " 3" against a read "3" is unchanged, while
        // clearing a "3" is sent and saved as NULL.
        if (sort->text().trimmed() == sort->data(kReadRole).toString().trimmed())
            continue;
        // Column 1 holds the first listed item (A0101 for members), which names the person in
        // messages.
        changed << TMemberSortId{sort->data(kKeyRole).toString(), sort->data(kOrgRole).toString(),
                                 m_model->item(r, 1)->text(), sort->text()};
    }
    if (const QString refusal = MemberSortIdRefusal(changed); !refusal.isEmpty()) {
        ShowInfo(this, refusal);
        return false;
    }
    try {
        SaveMemberSortIds(ADOConParty(), changed);
        // Reloading resets kReadRole to the saved numbers, so a second save sends nothing already
        // written.
        load();
    } catch (const ERecordConflict& e) {
        // A conflict is shown as plain information. Nothing was written, since the transaction
        // never reached its commit.
        ShowInfo(this, e.message());
        return false;
    } catch (const std::exception& e) {
        ShowFailure(this, QStringLiteral("保存失败！"), e);
        return false;
    }
    return true;
}
