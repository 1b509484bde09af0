/*
 * Lets the user pick roster columns from a checkable tree of the structure's sets that suit the
 * kind. Each set is a node with its fields below it, and fields already among the current columns
 * start checked. Columns returns the checked fields. The current columns come first, in their own
 * order and with their own values; newly checked fields follow in tree order.
 */
#include "client/report/roster/ui/FmRosterColumns.h"

#include "client/structure/Business.h"
#include "client/structure/DBField.h"
#include "client/structure/DBTable.h"
#include "client/structure/OpenStructure.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace {

// Only field nodes carry these roles. Set nodes have none, which is how Columns skips them.
constexpr int kTableRole = Qt::UserRole + 1;
constexpr int kFieldRole = Qt::UserRole + 2;

// Organization rosters list the organization sets; person rosters the
// person sets.
bool suitsKind(const QString& businessType, const QString& kind)
{
    // The business type is trimmed before comparing. Organization kinds take type "D", and every
    // other kind takes "A" or "C".
    const QString type = businessType.trimmed();
    return IsOrgRosterKind(kind) ? type == QLatin1String("D")
                                 : type == QLatin1String("A") || type == QLatin1String("C");
}

} // namespace

TFmRosterColumns::TFmRosterColumns(TOpenStructure* model, const QString& kind, QList<TRosterColumn> current,
                                   QWidget* parent)
    : QDialog(parent), m_current(std::move(current))
{
    setWindowTitle(RosterKindCaption(kind) + QStringLiteral("--选择信息项"));
    resize(420, 560);
    tvItems = new QTreeWidget(this);
    tvItems->setObjectName(QStringLiteral("tvItems"));
    tvItems->setHeaderHidden(true);
    btnOk = new QPushButton(QStringLiteral("确  定"), this);
    btnCancel = new QPushButton(QStringLiteral("取  消"), this);
    btnOk->setAutoDefault(false);
    btnCancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tvItems, 1);
    layout->addLayout(buttons);

    // A null model leaves the tree empty.
    for (int b = 0; model && b < model->BusinessCount(); ++b) {
        const TBusiness* business = model->GetBusiness(b);
        if (!suitsKind(business->BusinessType, kind))
            continue;
        for (int t = 0; t < business->TableCount(); ++t) {
            const TDBTable* table = business->GetTable(t);
            auto* setNode = new QTreeWidgetItem(tvItems, {table->Name + QLatin1Char(':') + table->Caption});
            for (int f = 0; f < table->FieldCount(); ++f) {
                const TDBField* field = table->GetField(f);
                auto* node = new QTreeWidgetItem(setNode, {field->Caption});
                // Table and field names are stored in upper case and compared in upper case, so
                // matching against columns ignores letter case.
                node->setData(0, kTableRole, table->Name.toUpper());
                node->setData(0, kFieldRole, field->FieldName.toUpper());
                node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
                const bool chosen = std::any_of(m_current.cbegin(), m_current.cend(), [&](const TRosterColumn& c) {
                    return c.Table == table->Name.toUpper() && c.Field == field->FieldName.toUpper();
                });
                node->setCheckState(0, chosen ? Qt::Checked : Qt::Unchecked);
            }
        }
    }
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QTreeWidgetItem* TFmRosterColumns::ItemNode(const QString& table, const QString& field) const
{
    // A linear walk over every node, sets included; a set node's empty role data never matches a
    // field.
    for (QTreeWidgetItemIterator it(tvItems); *it; ++it)
        if ((*it)->data(0, kTableRole).toString() == table.toUpper()
            && (*it)->data(0, kFieldRole).toString() == field.toUpper())
            return *it;
    // Returns null when the field is not in the tree, for example a set that does not suit the
    // kind.
    return nullptr;
}

QList<TRosterColumn> TFmRosterColumns::Columns() const
{
    QList<TRosterColumn> columns;
    // A current column is kept with all its values only if its field is in the tree and still
    // checked. Unchecked or missing fields drop out.
    for (const TRosterColumn& c : m_current)
        if (const QTreeWidgetItem* node = ItemNode(c.Table, c.Field); node && node->checkState(0) == Qt::Checked)
            columns << c;
    for (QTreeWidgetItemIterator it(tvItems); *it; ++it) {
        const QString table = (*it)->data(0, kTableRole).toString();
        const QString field = (*it)->data(0, kFieldRole).toString();
        if (table.isEmpty() || (*it)->checkState(0) != Qt::Checked)
            continue;
        // Skips fields already added from the current columns, so a checked field appears only
        // once.
        const bool kept = std::any_of(columns.cbegin(), columns.cend(),
                                      [&](const TRosterColumn& c) { return c.Table == table && c.Field == field; });
        if (!kept)
            columns << TRosterColumn{(*it)->text(0), table, field, false};
    }
    return columns;
}
