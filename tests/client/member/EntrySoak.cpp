/*
 * Runs a seeded random soak over data-entry windows. It opens windows of weighted kinds, clicks
 * their weighted buttons, and types plausible or implausible values into named fields, code boxes
 * and grid cells. It runs the integrity check after each save it notices. When the save came from
 * a window's own save button and that window is still visible, the sets it shows are read back by
 * their key and compared after number normalization. The values shown at the click are also
 * compared with those shown after it. TSoakWindow subclasses describe each window, TSoak drives
 * the steps and keeps the first failure, and PrepareEntrySoak should seed the database before
 * RunEntrySoak.
 */
#include "tests/client/member/EntrySoak.h"

#include "client/admin/DatabaseHousekeeping.h"
#include "client/member/ui/FmPMManage.h"
#include "client/member/ui/FmPMRegCard.h"
#include "client/org/ui/FactoryInfo.h"
#include "client/org/ui/FmOrgRegCard.h"
#include "client/query/SQLBuilder.h"
#include "client/query/SQLDBManager.h"
#include "client/query/ui/InformationList.h"
#include "client/records/RecordSet.h"
#include "client/records/SheetGridModel.h"
#include "client/records/ui/FmInforAggregateSheet.h"
#include "client/records/ui/FmSubSet.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/DBField.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/ui/CustomDBLookUpCombox.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include "tests/client/member/BoxCloser.h"
#include "tests/support/RecordFixtures.h"

#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>

namespace {

// ---------------------------------------------------------------------------
// What a window shows as stored, and how it reads back.

const char* const kSaveReports[] = {"保存成功！", "保存成功!", "修改成功", "代码修改成功！"};

// True when any shown message equals one of kSaveReports exactly. A message with more text around
// the report does not count, and an empty list gives false.
bool reportsSave(const QStringList& messages)
{
    for (const QString& m : messages)
        for (const char* report : kSaveReports)
            if (m == QString::fromUtf8(report))
                return true;
    return false;
}

// The value a control shows: the code of a code box, the text of an edit.
QString shownValue(const QWidget* control)
{
    // Returns a lookup box's code, any other combo box's current text and a line edit's text. Any
    // other widget gives an empty string.
    if (const auto* box = qobject_cast<const TCustomDBLookUpCombox*>(control))
        return box->Code().trimmed();
    if (const auto* box = qobject_cast<const QComboBox*>(control))
        return box->currentText().trimmed();
    if (const auto* edit = qobject_cast<const QLineEdit*>(control))
        return edit->text().trimmed();
    return {};
}

// Only combo boxes and line edits count, both for the rows cardRow reads and for the fields the
// soak types into.
bool isEntryControl(const QWidget* w) { return qobject_cast<const QComboBox*>(w) || qobject_cast<const QLineEdit*>(w); }

// Numbers compare as numbers ("007" is stored as 7, 112 shown as "112.00").
QString normal(const QString& value)
{
    // Both the stored and the shown side go through here, so the two always compare in one form.
    // "007" matches and becomes 7, giving "7"; "112.00" gives "112"; "A.B" does not match and
    // stays as typed.
    const QString v = value.trimmed();
    // At most 15 digits before the point, so an 18-digit identity number keeps its text instead of
    // losing digits in a double.
    static const QRegularExpression number(QStringLiteral("^-?[0-9]{1,15}(\\.[0-9]{0,6})?$"));
    return number.match(v).hasMatch() ? QString::number(v.toDouble(), 'g', 17) : v;
}

// The rows of one set that a window shows, each as its fields' values, with
// where they are stored.
struct TShownSet {
    // The table named in the SELECT's FROM clause of compareStored.
    QString Set;
    QString Where; // the stored rows: "A0000 = ?"
    // Bound in order to the placeholders of Where.
    QVariantList Params;
    // Column names, in the same order as the values of each row.
    QStringList Fields;
    QList<QStringList> Rows;
    bool Card = true; // one row shown in named controls (a grid otherwise)
};

// The controls below root named prefix + item, as the one row of the set;
// extra adds fields whose shown value the window composes.
TShownSet cardRow(const QWidget* root, const QString& prefix, const QString& set, const QString& where,
                  const QVariantList& params, const QList<QPair<QString, QString>>& extra = {})
{
    // The field order follows findChildren, so two reads of the same card give the same order,
    // which compareWithEntries relies on.
    TShownSet shown{set, where, params, {}, {}, true};
    QStringList row;
    for (const QWidget* w : root->findChildren<QWidget*>()) {
        const QString name = w->objectName();
        const QString item = name.mid(prefix.size());
        // With prefix "DBEdit_A01_", "DBEdit_A01_A0101" gives the item "A0101". A name that leaves
        // an underscore, such as "DBEdit_A01_A0101" under the prefix "DBEdit_", belongs to another
        // set and is skipped.
        if (!name.startsWith(prefix) || item.isEmpty() || item.contains(u'_') || !isEntryControl(w))
            continue;
        shown.Fields << item;
        row << shownValue(w);
    }
    // Extra fields go after the named controls, so the SELECT reads them in the same position.
    for (const auto& [item, value] : extra) {
        shown.Fields << item;
        row << value;
    }
    shown.Rows << row;
    return shown;
}

// The rows of a sheet grid: the shown columns of the set's items.
TShownSet gridRows(QTableView* grid, const QString& set, const QString& where, const QVariantList& params)
{
    // Without a TSheetGridModel the result has no fields, and compareStored then reports nothing.
    TShownSet shown{set, where, params, {}, {}, false};
    auto* cells = grid ? qobject_cast<TSheetGridModel*>(grid->model()) : nullptr;
    if (!cells)
        return shown;
    QList<int> columns;
    for (int c = 0; c < cells->columnCount(); ++c) {
        const TDBField* item = cells->Item(c);
        // Hidden columns and columns without a stored field are left out, so only what the clerk
        // can see is compared.
        if (item && !item->FieldName.isEmpty() && !grid->isColumnHidden(c)) {
            shown.Fields << item->FieldName;
            columns << c;
        }
    }
    for (int r = 0; r < cells->rowCount(); ++r) {
        QStringList row;
        for (const int c : columns)
            row << cells->index(r, c).data(Qt::EditRole).toString().trimmed();
        shown.Rows << row;
    }
    return shown;
}

QString joined(const QList<QStringList>& rows)
{
    QStringList lines;
    for (const QStringList& row : rows)
        lines << row.join(u'|');
    // One line per row, indented under the heading of the failure message.
    return lines.join(QStringLiteral("\n  "));
}

// The stored rows against the shown ones; a message when they differ.
QString compareStored(const QSqlDatabase& db, const TShownSet& shown)
{
    // Nothing to select, so nothing can differ.
    if (shown.Fields.isEmpty())
        return {};
    QList<QStringList> stored;
    // The set and the where clause are pasted into the text; only the key values are bound as
    // parameters.
    QSqlQuery query = ExecSql(db,
                              QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                                  .arg(shown.Fields.join(QStringLiteral(", ")), shown.Set, shown.Where),
                              shown.Params);
    while (query.next()) {
        QStringList row;
        for (int i = 0; i < shown.Fields.size(); ++i)
            row << (query.isNull(i) ? QString() : normal(query.value(i).toString())); // a NULL number is no "0"
        stored << row;
    }
    QList<QStringList> rows;
    for (const QStringList& row : shown.Rows) {
        QStringList normalized;
        for (const QString& v : row)
            normalized << normal(v);
        rows << normalized;
    }
    // A card's set with nothing entered keeps no row.
    if (shown.Card && stored.isEmpty() && rows.size() == 1 && rows.first().join(QString()).isEmpty())
        return {};
    // Both sides are sorted, so grid order against query order does not matter, but duplicate rows
    // must match in count.
    std::sort(rows.begin(), rows.end());
    std::sort(stored.begin(), stored.end());
    if (rows == stored)
        return {};
    return QStringLiteral("the saved rows of %1 (%2) read back as\n  %3\nwhere the window shows\n  %4")
        .arg(shown.Set, shown.Fields.join(u'|'), joined(stored), joined(rows));
}

// A card's entries when 保存 was clicked against what it shows after the
// save: an entry may be completed (a derived date), never changed or lost.
QString compareWithEntries(const QList<TShownSet>& before, const QList<TShownSet>& after)
{
    for (const TShownSet& a : after) {
        // Only card sets with a single row take part; grid sets are left to compareStored.
        if (!a.Card || a.Rows.size() != 1)
            continue;
        for (const TShownSet& b : before) {
            // A set is matched to its state at the click only when the same fields were read, in
            // the same order.
            if (b.Set != a.Set || b.Fields != a.Fields || b.Rows.size() != 1)
                continue;
            for (int i = 0; i < a.Fields.size(); ++i) {
                const QString entered = b.Rows.first().at(i), shown = a.Rows.first().at(i);
                // An empty entry may be filled in by the save. Otherwise "007" entered and "7"
                // shown are equal after normal, while "7" entered and "8" shown fail.
                if (!entered.isEmpty() && normal(entered) != normal(shown))
                    return QStringLiteral(
                               "%1.%2 was entered as \"%3\" when 保存 was clicked and shows \"%4\" after the save")
                        .arg(a.Set, a.Fields.at(i), entered, shown);
            }
        }
    }
    return {};
}

// ---------------------------------------------------------------------------
// The windows.

struct TSoakButton {
    QPushButton* Button;
    // Relative odds among the window's buttons in TSoak::step; a button with weight 10 beside ones
    // totalling 8 is picked 10 times in 18.
    int Weight;
    // Only a click on such a button snapshots the shown sets and can lead to a read-back of rows.
    bool Saves = false;
};

// One open window of the soak: where its entries are, its buttons and what
// it shows as stored.
class TSoakWindow {
public:
    // m_widget is a QPointer, so it becomes null when the widget deletes itself. Releasing m_owned
    // then keeps the unique_ptr from deleting it a second time.
    virtual ~TSoakWindow()
    {
        if (!m_widget)
            (void)m_owned.release(); // deleted by its own hand
    }
    // Null once the widget is gone; Run fails the soak when that happens to the open window.
    QWidget* Widget() const { return m_widget; }
    virtual QString Name() const = 0;
    // Where its named entry controls are.
    virtual QWidget* EntryRoot() const { return m_widget; }
    // The grid shown for typing into, if any.
    virtual QTableView* Grid() const { return nullptr; }
    virtual QList<TSoakButton> Buttons() const = 0;
    // Whether the save just clicked went through, by the messages shown.
    virtual bool Saved(const QStringList& messages) const { return reportsSave(messages); }
    // What it shows as stored.
    virtual QList<TShownSet> Shown() const = 0;
    // What a clerk who knows the window types into it to get a record saved:
    // control name and value in order (a code box with no value takes a
    // code it offers); the soak types them all, sometimes one of them spoilt.
    virtual QList<QPair<QString, QString>> GoodEntries(QRandomGenerator&) const { return {}; }
    // A step of its own (a tab or a list row clicked); false when it has none.
    virtual bool OtherStep(QRandomGenerator&, QStringList&) { return false; }

protected:
    // Each subclass constructor calls this first: it takes ownership and sets the guarded pointer
    // that Widget and button read.
    template <class W> W* Own(std::unique_ptr<W> widget)
    {
        W* w = widget.get();
        m_owned = std::move(widget);
        m_widget = w;
        return w;
    }
    // Looks up a child by object name; a missing button gives null, which step filters out before
    // any click.
    QPushButton* button(const char* name) const { return m_widget->findChild<QPushButton*>(QLatin1String(name)); }

private:
    std::unique_ptr<QWidget> m_owned;
    // Guarded pointer to the same widget m_owned holds, used to notice deletion.
    QPointer<QWidget> m_widget;
};

// The protected record of a card, read as the card holds it.
struct TCardAccess : TFmBasicRegCard {
    // &TCardAccess::QryRegCard names the protected member through a derived class, where access is
    // allowed. Its type is still a member of TFmBasicRegCard, so it applies to any card. No
    // TCardAccess object is ever made.
    static TRecordSet* Record(const TFmBasicRegCard& card) { return (card.*(&TCardAccess::QryRegCard))(); }
};

class TSubSetWindow : public TSoakWindow {
public:
    TSubSetWindow(const char* business, const char* set, const char* key, const char* keyItem)
        : m_set(QLatin1String(set)), m_key(QLatin1String(key)), m_keyItem(QLatin1String(keyItem))
    {
        // The set is opened for the business on the key, such as A02 rows of person P1.
        TFmSubSet* w = Own(std::make_unique<TFmSubSet>());
        w->OpenSet(QLatin1String(business), m_set, m_key);
    }
    QString Name() const override { return QStringLiteral("sub-set %1 of %2").arg(m_set, m_key); }
    QTableView* Grid() const override { return window()->Grid(); }
    QList<TSoakButton> Buttons() const override
    {
        // Post is the only saving button, picked 10 times in 26 when all four are usable.
        return {{window()->btnInsert, 8},
                {window()->btnDelete, 3},
                {window()->btnCancel, 5},
                {window()->btnPost, 10, true}};
    }
    QList<TShownSet> Shown() const override
    {
        // Stored rows are those whose m_keyItem column holds the key, for example "A0000 = ?" with
        // P1.
        return {gridRows(Grid(), m_set, m_keyItem + QStringLiteral(" = ?"), {m_key})};
    }

private:
    TFmSubSet* window() const { return static_cast<TFmSubSet*>(Widget()); }
    QString m_set, m_key, m_keyItem;
};

// An identity number with a right check digit, born on the date.
QString identityNumber(const QDate& born, QRandomGenerator& random)
{
    // Six fixed digits, the eight-digit birth date and three random digits make the 17 digits the
    // check covers.
    QString id = QStringLiteral("110101") + born.toString(QStringLiteral("yyyyMMdd"))
        + QStringLiteral("%1").arg(random.bounded(1000), 3, 10, QLatin1Char('0'));
    static const int weights[] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    int sum = 0;
    for (int i = 0; i < 17; ++i)
        sum += id.at(i).digitValue() * weights[i];
    // The weighted sum modulo 11 picks the check character. A remainder of 2 gives 'X', and a
    // remainder of 0 gives '1'.
    return id + QStringLiteral("10X98765432").at(sum % 11);
}

QString anyOf(const QSqlDatabase& db, const char* sql, QRandomGenerator& random)
{
    // An empty result gives an empty string, which callers take to mean a new record.
    const QStringList keys = QueryColumn(db, sql);
    return keys.isEmpty() ? QString() : keys.at(int(random.bounded(int(keys.size())))).trimmed();
}

class TMemberCardWindow : public TSoakWindow {
public:
    TMemberCardWindow(const QSqlDatabase& db, QRandomGenerator& random)
    {
        TFmPMRegCard* card = Own(std::make_unique<TFmPMRegCard>());
        // Half the time an existing member of 001.001, otherwise a new card; with no members
        // stored anyOf gives empty and the card is new as well.
        const QString person = random.bounded(2)
            ? anyOf(db, "SELECT A0000 FROM A01 WHERE A0160 = '001.001' ORDER BY A0000", random)
            : QString();
        card->SetCardKey(QStringLiteral("001.001"));
        // Mode "1" with the drawn person's key, or "0" with an empty key for a new card.
        card->SetCardMode(person.isEmpty() ? QStringLiteral("0") : QStringLiteral("1"));
        card->SetSubSetKey(person);
        card->LoadCard();
        m_name = person.isEmpty() ? QStringLiteral("member card (new)") : QStringLiteral("member card of ") + person;
    }
    QString Name() const override { return m_name; }
    QList<QPair<QString, QString>> GoodEntries(QRandomGenerator& random) const override
    {
        // A full member who joined in this branch, as a clerk enters him.
        const QDate born = QDate(1960, 1, 1).addDays(random.bounded(10000));
        const QString name = QStringList{QStringLiteral("张伟"), QStringLiteral("王芳"), QStringLiteral("李娜")}.at(
            int(random.bounded(3)));
        return {{"DBEdit_A01_A0101", name},
                {"DBEdit_A01_A0104", "1"},
                {"DBEdit_A01_A0117", "01"},
                {"DBEdit_A01_A0111", "110000"},
                {"DBEdit_A01_A0184", identityNumber(born, random)},
                {"DBEdit_A01_A0124", "(010)6655-1234"},
                {"DBEdit_A01_A0134", "20120801"},
                {"DBEdit_A08_A0801", "21"},
                {"DBEdit_A08_A0837", "1"},
                {"DBEdit_A08_A0804", "20080901"},
                {"DBEdit_A08_A0807", "20120701"},
                {"DBEdit_A98_A9811", "011"},
                {"DBEdit_A98_A9801", "20120801"},
                {"DBEdit_C02_C0201A", "20150701"},
                {"DBEdit_C02_C0211", "001"},
                {"DBEdit_C02_C0217", "20160701"},
                {"DBEdit_C03_C0304", "20150701"},
                {"DBEdit_C03_C0307", "001"}};
    }
    QList<TSoakButton> Buttons() const override
    {
        return {{button("btnSave"), 10, true},
                {button("btnCancel"), 3},
                {button("btnInsert"), 2},
                {button("btnCopy"), 2},
                {button("btnClose"), 1}};
    }
    QList<TShownSet> Shown() const override
    {
        auto* card = static_cast<TFmPMRegCard*>(Widget());
        QList<TShownSet> shown;
        for (const char* set : {"A01", "A08", "A98", "C02", "C03"}) {
            const TRecordSet* record = card->RecordOfSet(QLatin1String(set));
            // A set without a row-id column is treated like one whose row is not stored yet.
            const QVariant row = record && record->HasItem(QLatin1String(kRowIdColumn))
                ? record->Value(QLatin1String(kRowIdColumn))
                : QVariant();
            const QString prefix = QStringLiteral("DBEdit_%1_").arg(QLatin1String(set));
            // A multi-record set's row by its identity (none yet: the person's).
            shown << (row.isNull() || row.toLongLong() < 0
                          ? cardRow(card, prefix, QLatin1String(set), QStringLiteral("A0000 = ?"), {card->PersonKey()})
                          : cardRow(card, prefix, QLatin1String(set), QStringLiteral("ROW_ID = ?"), {row}));
        }
        return shown;
    }

private:
    QString m_name;
};

class TMemberListWindow : public TSoakWindow {
public:
    explicit TMemberListWindow(const QSqlDatabase& db)
    {
        TfmPMManage* manager = Own(std::make_unique<TfmPMManage>());
        // The builder is moved into the manager; a failed PrepareList throws, and open turns that
        // into the soak's failure.
        auto builder = TSQLDBManager(db).LoadListBuilder(QStringLiteral("admin"), QStringLiteral("PartyMember"));
        builder->SetMainTable(QStringLiteral("A01"));
        if (!manager->PrepareList(std::move(builder), QStringLiteral("PartyMember")))
            throw EVarnelError(QStringLiteral("the member list shows nothing"));
        manager->SelectOrganization(QStringLiteral("001.001"));
    }
    QString Name() const override { return QStringLiteral("member list with its sheet"); }
    // The sheet's current tab page; the fields of other pages are not offered.
    QWidget* EntryRoot() const override { return sheet()->PgCtrlTable->currentWidget(); }
    QTableView* Grid() const override
    {
        QWidget* page = EntryRoot();
        // The page's grid is found by the name "Grid_" plus the current table, so a page without
        // one gives null.
        return page ? page->findChild<QTableView*>(QStringLiteral("Grid_") + sheet()->CurrentTable()) : nullptr;
    }
    QList<TSoakButton> Buttons() const override
    {
        return {
            {sheet()->btnInsert, 5}, {sheet()->btnDelete, 2}, {sheet()->btnCancel, 4}, {sheet()->btnPost, 10, true}};
    }
    // The sheet shows no message that counts, so a save counts as done when the current record
    // exists and has left editing.
    bool Saved(const QStringList&) const override
    {
        const TRecordSet* record = sheet()->CurrentRecord();
        return record && !record->IsEditing();
    }
    QList<TShownSet> Shown() const override
    {
        const QString table = sheet()->CurrentTable(), key = sheet()->CurrentKey();
        // With no current person or page there is nothing to read back.
        if (key.isEmpty() || !EntryRoot())
            return {};
        const QString where = QStringLiteral("A0000 = ?");
        if (QTableView* grid = Grid())
            return {gridRows(grid, table, where, {key})};
        // With prefix "DBEdit_", only names such as "DBEdit_A0101" are read; set-qualified names
        // leave an underscore and are skipped.
        return {cardRow(EntryRoot(), QStringLiteral("DBEdit_"), table, where, {key})};
    }
    bool OtherStep(QRandomGenerator& random, QStringList& trace) override
    {
        auto* manager = static_cast<TfmPMManage*>(Widget());
        // Half the time a tab is clicked, otherwise a row of the member list.
        if (random.bounded(2)) {
            QTabBar* tabs = sheet()->PgCtrlTable->tabBar();
            // qMax keeps bounded from being asked for a range of 0 when the tab bar is empty.
            const int tab = int(random.bounded(qMax(1, tabs->count())));
            trace << QStringLiteral("tab %1").arg(tabs->tabText(tab));
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tab).center());
        } else {
            TInformationList* list = manager->List();
            const int rows = list->model() ? list->model()->rowCount() : 0;
            // Returns true even with no rows, so step does not go on to its Escape key.
            if (rows == 0)
                return true;
            const QModelIndex at = list->model()->index(int(random.bounded(rows)), 0);
            trace << QStringLiteral("list row %1").arg(at.row());
            // The row is scrolled into view first so its visual rectangle is on screen for the
            // click.
            list->scrollTo(at);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(at).center());
        }
        return true;
    }

private:
    TfmInforAggregateSheet* sheet() const { return static_cast<TfmPMManage*>(Widget())->Sheet(); }
};

class TOrgCardWindow : public TSoakWindow {
public:
    TOrgCardWindow(const QSqlDatabase& db, QRandomGenerator& random)
    {
        TFmOrgRegCard* card = Own(std::make_unique<TFmOrgRegCard>());
        // The organizations the soak added below "001"; "001.001" keeps its code.
        const QString org = random.bounded(2)
            ? anyOf(db, "SELECT D0107 FROM D01 WHERE D0127 = '001' AND D0107 <> '001.001' ORDER BY D0107", random)
            : QString();
        card->SetCardMode(org.isEmpty() ? QStringLiteral("0") : QStringLiteral("1"));
        // A new card is opened on the parent "001"; an existing one on its own code.
        card->SetCardKey(org.isEmpty() ? QStringLiteral("001") : org);
        card->LoadCard();
        m_name = org.isEmpty() ? QStringLiteral("organization card (new below 001)")
                               : QStringLiteral("organization card of ") + org;
    }
    QString Name() const override { return m_name; }
    QList<QPair<QString, QString>> GoodEntries(QRandomGenerator& random) const override
    {
        // bounded(2, 999) gives 2 to 998, padded to three digits, so 7 becomes "007".
        return {{"Edit_D01_D0107", QStringLiteral("%1").arg(random.bounded(2, 999), 3, 10, QLatin1Char('0'))},
                {"DBEdit_D01_D0101", QStringLiteral("支部") + QString::number(random.bounded(100))},
                {"DBEdit_D01_D0121", "631"},
                {"DBEdit_D01_D0123", ""},
                {"DBEdit_D01_D0171", "20200101"},
                {"DBEdit_D01_D0177", "20250101"},
                {"DBEdit_D01_D0144", "20100101"}};
    }
    QList<TSoakButton> Buttons() const override
    {
        return {
            {button("btnSave"), 10, true}, {button("btnCancel"), 3}, {button("btnInsert"), 2}, {button("btnClose"), 1}};
    }
    QList<TShownSet> Shown() const override
    {
        auto* card = static_cast<TFmOrgRegCard*>(Widget());
        const TRecordSet* record = TCardAccess::Record(*card);
        // The stored code locates the row, so the comparison reads the row the card holds even if
        // the code field was edited afterwards.
        const QString stored = record ? record->Text(QStringLiteral("D0107")).trimmed() : QString();
        // The code as the clerk sees it: the parent's part, then the field
        // (which may hold the whole code).
        const QString parent = card->ParentCodePart()->isVisible() ? card->ParentCodePart()->text() : QString();
        const QString typed = card->CodeEdit()->text().trimmed();
        // If the parent part reads "001." and the field "007", the code is "001.007". A field
        // already holding "001.007" is kept as it is, and a hidden parent part adds nothing.
        const QString code = typed.startsWith(parent) ? typed : parent + typed;
        // The composed code is added as an extra field, since Edit_D01_D0107 does not carry the
        // "DBEdit_D01_" prefix.
        return {cardRow(card, QStringLiteral("DBEdit_D01_"), QStringLiteral("D01"), QStringLiteral("D0107 = ?"),
                        {stored}, {{QStringLiteral("D0107"), code}})};
    }

private:
    QString m_name;
};

class TUnitWindow : public TSoakWindow {
public:
    TUnitWindow(const QSqlDatabase& db, QRandomGenerator& random)
    {
        TFactoryInfo* dialog = Own(std::make_unique<TFactoryInfo>());
        const QString unit = random.bounded(2)
            ? anyOf(db, "SELECT D1601A FROM D16 WHERE D0107 = '001.001' ORDER BY D1601A", random)
            : QString();
        // 1 opens a new unit and 2 the drawn one; a refusal throws, and open turns that into the
        // soak's failure.
        if (!dialog->PrepareUnit(unit.isEmpty() ? 1 : 2, QStringLiteral("001.001"), unit))
            throw EVarnelError(QStringLiteral("the unit %1 does not open").arg(unit));
        m_name = unit.isEmpty() ? QStringLiteral("unit dialog (new)") : QStringLiteral("unit dialog of ") + unit;
    }
    QString Name() const override { return m_name; }
    QList<QPair<QString, QString>> GoodEntries(QRandomGenerator& random) const override
    {
        return {{"DBEdit_D16_D1601A", QStringLiteral("乙厂") + QString::number(random.bounded(100))},
                {"DBEdit_D16_D1624", "10"},
                {"DBEdit_D16_D1631", "31"},
                {"DBEdit_D16_D1634", "C"},
                {"DBEdit_D16_D1691", QString::number(random.bounded(500))}};
    }
    QList<TSoakButton> Buttons() const override
    {
        return {{button("btnSave"), 10, true}, {button("btnCancel"), 3}, {button("btnClose"), 1}};
    }
    QList<TShownSet> Shown() const override
    {
        auto* dialog = static_cast<TFactoryInfo*>(Widget());
        // The row is located by what the name field shows now, so a renamed unit is looked up
        // under its new name.
        return {cardRow(dialog, QStringLiteral("DBEdit_D16_"), QStringLiteral("D16"),
                        QStringLiteral("D0107 = ? AND D1601A = ?"),
                        {QStringLiteral("001.001"), dialog->NameEdit()->text().trimmed()})};
    }

private:
    QString m_name;
};

// The windows the soak opens, with how often.
struct TSoakWindowKind {
    // Relative odds in open; the kinds total 16, so the member card opens 3 times in 16.
    int Weight;
    // May throw EVarnelError when the window cannot be prepared; open reports that as the failure.
    std::function<std::unique_ptr<TSoakWindow>(const QSqlDatabase&, QRandomGenerator&)> Open;
};
auto subSet(const char* business, const char* set, const char* key, const char* keyItem)
{
    // The captured pointers come from string literals in windowKinds, which live for the whole
    // program.
    return [=](const QSqlDatabase&, QRandomGenerator&) -> std::unique_ptr<TSoakWindow> {
        return std::make_unique<TSubSetWindow>(business, set, key, keyItem);
    };
}
const QList<TSoakWindowKind>& windowKinds()
{
    // Built once on first use and kept for the run.
    static const QList<TSoakWindowKind> kinds = {
        {1, subSet("PartyMember", "A02", "P1", "A0000")},
        {1, subSet("PartyMember", "C06", "P1", "A0000")},
        {1, subSet("PartyMember", "A14", "P1", "A0000")},
        {1, subSet("PartyMember", "A06", "P1", "A0000")},
        {1, subSet("PartyOrg", "D30", "001.001", "D0107")},
        {1, subSet("PartyOrg", "D05", "001.001", "D0107")},
        {3,
         [](const QSqlDatabase& db, QRandomGenerator& r) -> std::unique_ptr<TSoakWindow> {
             return std::make_unique<TMemberCardWindow>(db, r);
         }},
        {3,
         [](const QSqlDatabase& db, QRandomGenerator&) -> std::unique_ptr<TSoakWindow> {
             return std::make_unique<TMemberListWindow>(db);
         }},
        {2,
         [](const QSqlDatabase& db, QRandomGenerator& r) -> std::unique_ptr<TSoakWindow> {
             return std::make_unique<TOrgCardWindow>(db, r);
         }},
        {2,
         [](const QSqlDatabase& db, QRandomGenerator& r) -> std::unique_ptr<TSoakWindow> {
             return std::make_unique<TUnitWindow>(db, r);
         }},
    };
    return kinds;
}

// ---------------------------------------------------------------------------
// The generator and the checker, the same for every window.

const char* const kPlausibleTexts[] = {"张三",   "李四", "一支部",   "ABC",      "北京市海淀区",       "(010)6655-1234",
                                       "100080", "甲厂", "20200101", "19800229", "11010119900307123X", "1"};
const char* const kImplausibleTexts[] = {"",         "   ",      "20201340", "2020-01-01", "abc'; --", "０９",
                                         "99999999", "-1",       "\t",       "Q9",         "中",       "09",
                                         "20200230", "19000229", "00000000", "1.5",        "A.B"};

// Typed key by key; characters beyond ASCII arrive as text, as an input
// method gives them.
void typeText(QWidget* widget, const QString& text)
{
    // A key can close or delete the widget; typing stops at the first character after that.
    QPointer<QWidget> guarded(widget);
    for (const QChar c : text) {
        if (!guarded)
            return;
        // ASCII goes through key clicks so shortcuts and validators see real keys; other
        // characters arrive as text with an unknown key.
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// The item of a named control ("DBEdit_A01_A0101", "DBEdit_A0101").
const TDBField* itemOf(const QWidget* control)
{
    // The last underscore part names the item, for example "DBEdit_A01_A0101" gives "A0101".
    const QString item = control->objectName().section(u'_', -1);
    // Null without a loaded structure or for an unknown item; plausibleFor then falls back to a
    // text.
    return CurrentStructure && !item.isEmpty() ? CurrentStructure->FindField(item) : nullptr;
}

class TSoak {
public:
    // Every random choice of the soak comes from m_random, so one seed gives one sequence of
    // draws.
    TSoak(const QSqlDatabase& db, quint32 seed) : m_db(db), m_random(seed) { }

    TEntrySoakResult Run(int steps)
    {
        TEntrySoakResult result;
        // A database that already fails the check would make every later finding meaningless, so
        // the run stops before any step.
        if (const TIntegrityFindings before = FindIntegrityProblems(m_db); !before.isEmpty()) {
            result.Failure = QStringLiteral("the database fails the integrity check before the soak: ")
                + before.Describe().join(QStringLiteral("; "));
            return result;
        }
        // Steps counts the steps begun; a failure ends the loop with the failing step included.
        for (result.Steps = 0; result.Steps < steps && m_failure.isEmpty(); ++result.Steps) {
            // Messages shown during this step are those after this count.
            const qsizetype shown = m_closer.Shown.size();
            m_saveClicked = false;
            m_entries.clear();
            step();
            QCoreApplication::processEvents(); // refusals shown once their event is handled
            if (!m_failure.isEmpty())
                break;
            // The window deleted itself during the step, which ends the soak.
            if (m_window && !m_window->Widget()) {
                m_failure = QStringLiteral("the window %1 is gone").arg(m_name);
                break;
            }
            // Saves asked for by a question too (adding, closing, changing
            // rows or pages): the window has moved on by then, so only a
            // save by 保存 has its rows read back.
            const QStringList messages = m_closer.Shown.mid(shown);
            // The read-back needs the window still visible after the save-button click, and a save
            // that succeeded by its Saved test. Any other reported save only gets the integrity
            // check.
            if (m_saveClicked && m_window && m_window->Widget()->isVisible() && m_window->Saved(messages))
                checkAfterSave(true);
            else if (reportsSave(messages))
                checkAfterSave(false);
        }
        for (const QString& text : std::as_const(m_closer.Shown))
            if (text.contains(QStringLiteral("数据库操作出现错误")))
                ++result.DatabaseErrors;
        // The window is closed before the result is built, so its teardown runs within the soak.
        m_window.reset();
        result.Saves = m_saves;
        // One line per window kind, keyed by the first two words of its name, such as "member
        // card".
        for (auto it = m_opened.cbegin(); it != m_opened.cend(); ++it)
            result.Windows << QStringLiteral("%1: opened %2, saves read back %3")
                                  .arg(it.key())
                                  .arg(it.value())
                                  .arg(m_readBack.value(it.key()));
        result.Failure = m_failure;
        if (!m_failure.isEmpty())
            result.Failure += QStringLiteral("\nafter the steps:\n  ") + m_trace.join(QStringLiteral("\n  "));
        return result;
    }

private:
    // What the last steps did, for the failure's report.
    void note(const QString& what)
    {
        // Each line is prefixed with the current window's name.
        m_trace << QStringLiteral("%1: %2").arg(m_name, what);
        // Only the last 20 lines are kept for the failure report.
        if (m_trace.size() > 20)
            m_trace.removeFirst();
    }

    // A range of 0 or less gives 0 instead of asking the generator for an empty range.
    int pick(int n) { return n > 0 ? int(m_random.bounded(n)) : 0; }
    // pick(100) is 0 to 99, so chance(75) holds for 75 of the 100 values.
    bool chance(int percent) { return pick(100) < percent; }

    void open()
    {
        // The previous window is closed before the next is chosen.
        m_window.reset();
        const QList<TSoakWindowKind>& kinds = windowKinds();
        int total = 0;
        for (const TSoakWindowKind& k : kinds)
            total += k.Weight;
        // Weighted choice: with at 7, the six sub-set kinds take 1 each, leaving 1, which is below
        // the member card's 3, so the member card opens.
        int at = pick(total);
        const TSoakWindowKind* kind = &kinds.first();
        for (const TSoakWindowKind& k : kinds) {
            if (at < k.Weight) {
                kind = &k;
                break;
            }
            at -= k.Weight;
        }
        try {
            m_window = kind->Open(m_db, m_random);
        } catch (const EVarnelError& e) {
            m_failure = QStringLiteral("a window does not open: ") + e.message();
            return;
        }
        m_name = m_window->Name();
        // Counted by the first two words, so "member card of P1" and "member card (new)" share one
        // count.
        ++m_opened[m_name.section(u' ', 0, 1)];
        QWidget* w = m_window->Widget();
        w->show();
        w->activateWindow();
        (void)QTest::qWaitForWindowActive(w);
        note(QStringLiteral("opened"));
    }

    void step()
    {
        // A new window opens when there is none, when the current one was closed or hidden, or in
        // 3 steps of 100 anyway.
        if (!m_window || !m_window->Widget()->isVisible() || chance(3))
            open();
        if (!m_failure.isEmpty())
            return;
        // The buttons, the fields, the grid and the window's own steps by weight.
        QList<TSoakButton> buttons;
        // Missing, hidden or disabled buttons take no weight.
        for (const TSoakButton& b : m_window->Buttons())
            if (b.Button && b.Button->isVisible() && b.Button->isEnabled())
                buttons << b;
        const QList<QWidget*> fields = entryFields();
        QTableView* grid = m_window->Grid();
        const bool gridRows = grid && grid->isVisible() && grid->model() && grid->model()->rowCount() > 0;
        int total = 0;
        for (const TSoakButton& b : buttons)
            total += b.Weight;
        // Example for a member card with all five buttons usable and no grid: 18 + 60 + 0 + 6 =
        // 84, so a field is typed into about 60 times in 84.
        const int fieldWeight = fields.isEmpty() ? 0 : 60, gridWeight = gridRows ? 45 : 0, otherWeight = 6;
        // Asked on every step, so its draws use up the generator even when the entries go unused.
        const QList<QPair<QString, QString>> good = m_window->GoodEntries(m_random);
        // In 10 steps of 100 the good entries are filled in instead of a single action.
        if (!good.isEmpty() && chance(10)) {
            fillIn(good);
            // Mostly saved at once, as a clerk does.
            for (const TSoakButton& b : buttons)
                if (b.Saves && chance(75) && m_failure.isEmpty() && m_window->Widget() && b.Button->isVisible())
                    click(b);
            return;
        }
        int at = pick(total + fieldWeight + gridWeight + otherWeight);
        for (const TSoakButton& b : buttons) {
            if (at < b.Weight) {
                click(b);
                return;
            }
            at -= b.Weight;
        }
        if (at < fieldWeight)
            typeIntoField(fields.at(pick(int(fields.size()))));
        else if (at < fieldWeight + gridWeight)
            typeIntoCell(grid);
        else if (!m_window->OtherStep(m_random, m_trace) && chance(30)) {
            note(QStringLiteral("Escape"));
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : m_window->Widget(),
                            Qt::Key_Escape);
        }
    }

    QList<QWidget*> entryFields() const
    {
        QList<QWidget*> fields;
        QWidget* root = m_window->EntryRoot();
        if (!root)
            return fields;
        for (QWidget* w : root->findChildren<QWidget*>()) {
            const QString name = w->objectName();
            // Only fields named with these prefixes are offered.
            if (!(name.startsWith(QLatin1String("DBEdit_")) || name.startsWith(QLatin1String("Edit_"))))
                continue;
            const auto* line = qobject_cast<QLineEdit*>(w);
            // A grid's open cell editor is typed into as a cell.
            bool inGrid = false;
            // Walks up to the entry root only; an item view anywhere in between marks a cell
            // editor.
            for (const QWidget* p = w->parentWidget(); p && p != root && !inGrid; p = p->parentWidget())
                inGrid = qobject_cast<const QAbstractItemView*>(p) != nullptr;
            // Read-only line edits are skipped, since typing into them changes nothing.
            if (!inGrid && isEntryControl(w) && w->isVisible() && w->isEnabled() && !(line && line->isReadOnly()))
                fields << w;
        }
        return fields;
    }

    void click(const TSoakButton& b)
    {
        note(b.Button->text().simplified());
        // The shown sets are taken before the click, so they hold exactly what was entered when
        // the save started.
        if (b.Saves) {
            m_saveClicked = true;
            m_entries = m_window->Shown();
        }
        QTest::mouseClick(b.Button, Qt::LeftButton);
    }

    // Enter, Tab, Escape or nothing after an entry.
    void finishEntry(QWidget* w)
    {
        const int key = pick(100);
        // Return for 0 to 54, Tab for 55 to 79, Escape for 80 to 89, and no key for 90 to 99.
        if (key < 55)
            QTest::keyClick(w, Qt::Key_Return);
        else if (key < 80)
            QTest::keyClick(w, Qt::Key_Tab);
        else if (key < 90)
            QTest::keyClick(w, Qt::Key_Escape);
    }

    // A clerk who knows the window types the entries it needs, one of them
    // now and then spoilt, each ended with Tab or Enter.
    void fillIn(const QList<QPair<QString, QString>>& entries)
    {
        note(QStringLiteral("fills in the entries"));
        // In 30 fills of 100, one entry picked at random is replaced by an implausible value; -1
        // spoils none.
        const int spoilt = chance(30) ? pick(int(entries.size())) : -1;
        // Stops once the soak fails or the window has deleted itself.
        for (int i = 0; i < entries.size() && m_failure.isEmpty() && m_window->Widget(); ++i) {
            QWidget* root = m_window->EntryRoot();
            // Looked up by name under the entry root; a missing, hidden or disabled field is
            // passed over.
            auto* field = root ? root->findChild<QWidget*>(entries.at(i).first) : nullptr;
            if (field && field->isVisible() && field->isEnabled())
                typeIntoField(field, i == spoilt ? std::optional<QString>(implausible()) : entries.at(i).second);
        }
    }

    // Into the field: the value given (a code box: an offered code when
    // empty), or one the generator draws.
    void typeIntoField(QWidget* field, const std::optional<QString>& given = std::nullopt)
    {
        const QString name = field->objectName();
        // The window stays active once a list or box it opened has gone, as
        // under a window manager (the offscreen platform leaves no window
        // active after a drop-down list closes).
        QWidget* window = field->window();
        // Only when no popup or modal window is up, so those keep their own activation.
        if (!QApplication::activePopupWidget() && !QApplication::activeModalWidget() && !window->isActiveWindow())
            QApplication::setActiveWindow(window);
        if (auto* box = qobject_cast<TCustomDBLookUpCombox*>(field)) {
            // The card's box is asked for its code through a guarded pointer, which gives a null
            // string once the box is gone.
            typeIntoBox(
                box, name, [box = QPointer<TCustomDBLookUpCombox>(box)] { return box ? box->Code() : QString(); },
                given);
        } else if (auto* combo = qobject_cast<QComboBox*>(field)) {
            note(name + QStringLiteral(" chosen"));
            QTest::mouseClick(combo, Qt::LeftButton);
            // A drop-down that opened is answered with Return or, 20 times in 100, Escape.
            if (QWidget* popup = QApplication::activePopupWidget())
                QTest::keyClick(popup, chance(80) ? Qt::Key_Return : Qt::Key_Escape);
        } else if (auto* line = qobject_cast<QLineEdit*>(field)) {
            QPointer<QLineEdit> guarded(line);
            QTest::mouseClick(line, Qt::LeftButton);
            if (!guarded)
                return;
            // Focus can move elsewhere on the click, for example to a message box; typing then
            // would reach the wrong widget.
            if (QApplication::focusWidget() != line) { // keys go where the focus is
                note(name + QStringLiteral(" clicked; the focus stays on ") + focusName());
                return;
            }
            // Two independent draws: Ctrl+A, which selects all, comes 56 times in 100; otherwise
            // the step sends a plain A key, End, or Ctrl+End before the text.
            QTest::keyClick(line, chance(75) ? Qt::Key_A : Qt::Key_End,
                            chance(75) ? Qt::ControlModifier : Qt::NoModifier);
            // A given value wins; otherwise 70 in 100 are plausible for the field's item and the
            // rest implausible.
            const QString text = given ? *given : chance(70) ? plausibleFor(itemOf(line)) : implausible();
            // 12 entries in 100 go through the clipboard and Ctrl+V instead of keys.
            const bool paste = chance(12);
            note(name + (paste ? QStringLiteral(" pasted ") : QStringLiteral(" typed ")) + text.left(24));
            if (paste) {
                QGuiApplication::clipboard()->setText(text);
                QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
            } else {
                typeText(line, text);
            }
            // Given entries end with Tab or Return like a clerk's; drawn ones end through
            // finishEntry.
            if (guarded && given)
                QTest::keyClick(line, chance(50) ? Qt::Key_Tab : Qt::Key_Return);
            else if (guarded)
                finishEntry(line);
        }
    }

    // A code typed (offered or refused) or picked; a code offered and taken
    // without a word must be the code the box or cell holds then.
    void typeIntoBox(TCustomDBLookUpCombox* box, const QString& where, const std::function<QString()>& held,
                     const std::optional<QString>& given = std::nullopt)
    {
        QPointer<TCustomDBLookUpCombox> guarded(box);
        if (!given && chance(15)) { // the picker, answered with an offered code or cancelled
            // Set before the double-click so it is in place when the picker comes up.
            m_closer.PickCode = chance(70) ? offeredCode(box) : QString();
            note(where + QStringLiteral(" picked ") + m_closer.PickCode);
            QTest::mouseDClick(box->lineEdit(), Qt::LeftButton);
            return;
        }
        // A given empty value takes an offered code; without a given value, 75 in 100 are offered
        // codes.
        const QString text = given ? (given->isEmpty() ? offeredCode(box) : *given)
            : chance(75)           ? offeredCode(box)
                                   : implausible();
        // The typed code is offered only when its row is among those the box offers for that text.
        const int row = box->Source() ? box->Source()->FindRow(box->Source()->Info().KeyField, text) : -1;
        const bool offered = row >= 0 && box->OfferedRows(text).contains(row);
        note(where + QStringLiteral(" code ") + text.left(20));
        if (!guarded)
            return;
        const auto focused = [box] {
            return QApplication::focusWidget() == box || QApplication::focusWidget() == box->lineEdit();
        };
        // Clicked only when the box lacks the focus, so a click does not disturb text already
        // there.
        if (!focused())
            QTest::mouseClick(box->lineEdit(), Qt::LeftButton);
        if (!guarded)
            return;
        if (!focused()) { // keys go where the focus is
            note(QStringLiteral("  the click left the focus on %1").arg(focusName()));
            return;
        }
        // The old text is replaced rather than added to.
        box->lineEdit()->selectAll();
        typeText(box->lineEdit(), text);
        if (!guarded)
            return;
        // Messages after this count are those the key below caused.
        const qsizetype shown = m_closer.Shown.size();
        QWidget* popup = QApplication::activePopupWidget();
        const bool enter = chance(80);
        note(QStringLiteral("  then %1%2")
                 .arg(enter ? QStringLiteral("Enter") : QStringLiteral("Tab"),
                      popup ? QStringLiteral(" in the drop-down list") : QString()));
        // The key goes to an open drop-down list if there is one, since it holds the keyboard.
        QTest::keyClick(popup ? popup : box->lineEdit(), enter ? Qt::Key_Return : Qt::Key_Tab);
        QCoreApplication::processEvents();
        // Only an offered, non-empty code that raised no message is held to account.
        if (offered && !text.isEmpty() && m_closer.Shown.size() == shown) {
            const QString holds = held();
            // A null string from held means the value cannot be asked now, which skips the check.
            if (!holds.isNull() && holds.trimmed() != text)
                m_failure =
                    QStringLiteral("%1 took the offered code \"%2\" without a word and holds \"%3\" (the focus is on "
                                   "%4, the text reads \"%5\")")
                        .arg(where, text, holds, focusName(), guarded ? guarded->lineEdit()->text() : QString());
        }
    }

    void typeIntoCell(QTableView* grid)
    {
        auto* cells = qobject_cast<TSheetGridModel*>(grid->model());
        if (!cells)
            return;
        QList<int> columns;
        for (int c = 0; c < cells->columnCount(); ++c)
            if (!grid->isColumnHidden(c))
                columns << c;
        // With no visible column or no row there is no cell to type into.
        if (columns.isEmpty() || cells->rowCount() == 0)
            return;
        // A clerk mostly types into the row he is on, often the one just
        // added: a second row's codes must not be taken for the first's.
        const int current = grid->currentIndex().isValid() ? grid->currentIndex().row() : -1;
        // Half the time the current row, otherwise any row, so codes typed into a second row are
        // checked against that row alone.
        const int row = current >= 0 && current < cells->rowCount() && chance(50) ? current : pick(cells->rowCount());
        const QModelIndex at = cells->index(row, columns.at(pick(int(columns.size()))));
        grid->scrollTo(at);
        const QPoint centre = grid->visualRect(at).center();
        QWidget* editor = grid->indexWidget(at);
        // A cell without an open editor is clicked, then double-clicked to open one.
        if (!editor) {
            // A click lands on what is there: an open editor (a code box is
            // wider than its cell) covering the cell takes it, not the cell.
            if (grid->viewport()->childAt(centre))
                return;
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre);
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, centre);
            editor = grid->indexWidget(at);
        }
        // Names the cell by row and column caption for the trace and failure text.
        const QString cell = QStringLiteral("row %1 %2").arg(at.row()).arg(cells->Item(at.column())->Caption);
        if (auto* box = qobject_cast<TCustomDBLookUpCombox*>(editor)) {
            QPointer<TSheetGridModel> model(cells);
            // A persistent index keeps pointing at the same cell if rows are added or removed
            // during typing.
            const QPersistentModelIndex index(at);
            // The cell holds the code once the editor is closed; while it is
            // open it is not asked.
            typeIntoBox(box, cell, [model, index, grid = QPointer<QTableView>(grid)] {
                // Gone model, index or grid, or a still open editor, yields a null string so
                // typeIntoBox skips its check.
                if (!model || !index.isValid() || !grid || grid->indexWidget(index))
                    return QString();
                return model->data(index, Qt::EditRole).toString();
            });
        } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            QPointer<QLineEdit> guarded(line);
            line->selectAll();
            // 75 in 100 values are plausible for the column's item.
            const QString text = chance(75) ? plausibleFor(cells->Item(at.column())) : implausible();
            // Escape, 15 times in 100, discards the cell edit.
            const bool enter = chance(85);
            note(cell + QStringLiteral(" typed ") + text.left(20) + (enter ? QString() : QStringLiteral(" Esc")));
            typeText(line, text);
            if (guarded)
                QTest::keyClick(line, enter ? Qt::Key_Return : Qt::Key_Escape);
        }
    }

    static QString focusName()
    {
        const QWidget* w = QApplication::focusWidget();
        // Gives "name/Class", or "nothing" when no widget has the focus.
        return w ? w->objectName() + u'/' + QLatin1String(w->metaObject()->className()) : QStringLiteral("nothing");
    }

    QString offeredCode(TCustomDBLookUpCombox* box)
    {
        QStringList codes;
        const auto source = box->Source();
        for (int r = 0; source && r < source->RowCount(); ++r) {
            const QString key = source->Key(r);
            // Only non-empty keys that the box offers at their own row are candidates.
            if (!key.isEmpty() && box->OfferedRows(key).contains(r))
                codes << key;
        }
        // A box that offers nothing gets an implausible value instead.
        return codes.isEmpty() ? implausible() : codes.at(pick(int(codes.size())));
    }
    // A value of the item's kind: a real date, a small number, a text.
    QString plausibleFor(const TDBField* item)
    {
        if (item && item->FieldType == dbftDate)
            return QDate(1950, 1, 1).addDays(pick(27000)).toString(QStringLiteral("yyyyMMdd"));
        if (item && (item->FieldType == dbftInt || item->FieldType == dbftDouble))
            return QString::number(pick(200));
        QString text = QString::fromUtf8(kPlausibleTexts[pick(int(std::size(kPlausibleTexts)))]);
        // Truncated to the field's size, so "北京市海淀区" in a four-character field becomes "北京市海".
        if (item && item->FieldType == dbftString && item->FieldSize > 0)
            text.truncate(item->FieldSize);
        return text;
    }
    QString implausible()
    {
        // 10 times in 100, a run of 40 to 339 nines.
        if (chance(10))
            return QString(pick(300) + 40, QLatin1Char('9')); // longer than any field
        return QString::fromUtf8(kImplausibleTexts[pick(int(std::size(kImplausibleTexts)))]);
    }

    // After a save: the integrity check, and the rows read back when the
    // window that saved them still shows them, as they were entered.
    void checkAfterSave(bool readRows)
    {
        // Counted for every save noticed, read back or not.
        ++m_saves;
        const TIntegrityFindings findings = FindIntegrityProblems(m_db);
        if (!findings.isEmpty()) {
            m_failure = QStringLiteral("the integrity check after a save in %1 finds: %2")
                            .arg(m_name, findings.Describe().join(QStringLiteral("; ")));
            return;
        }
        // Saves asked for through a question are only checked for integrity.
        if (!readRows)
            return;
        // Counted per window kind, under the same two-word key as m_opened.
        ++m_readBack[m_name.section(u' ', 0, 1)];
        const QList<TShownSet> shown = m_window->Shown();
        for (const TShownSet& set : shown)
            if (const QString differs = compareStored(m_db, set); !differs.isEmpty()) {
                m_failure = QStringLiteral("in %1 %2").arg(m_name, differs);
                return;
            }
        // Runs only when every set matched its stored rows.
        if (const QString differs = compareWithEntries(m_entries, shown); !differs.isEmpty())
            m_failure = QStringLiteral("in %1 %2").arg(m_name, differs);
    }

    QSqlDatabase m_db;
    QRandomGenerator m_random;
    // Collects the messages shown during the soak and answers the code picker with PickCode.
    TBoxCloser m_closer;
    std::unique_ptr<TSoakWindow> m_window;
    QString m_name;
    // Keyed by the first two words of a window's name.
    QMap<QString, int> m_opened, m_readBack;
    int m_saves = 0;
    // Empty while the soak goes on; the first failure ends Run.
    QString m_failure;
    QStringList m_trace;
    bool m_saveClicked = false;
    QList<TShownSet> m_entries; // what the window showed when 保存 was clicked
};

} // namespace

void PrepareEntrySoak(const QSqlDatabase& db)
{
    // Adds the rows the windows open on: the parent organization, its branch 001.001, the member
    // P1 and a unit of the branch.
    AddOrganization(db, "001", "", "党委", "611");
    AddOrganization(db, "001.001", "001", "一支部", "631");
    AddPerson(db, "P1", "001.001");
    ExecSql(db, "INSERT INTO D16 (D0107, D1601A, SORTID) VALUES ('001.001', '甲厂', 1)");
    // Repairs what the check then finds, so Run's first integrity check starts from repaired data.
    RepairIntegrity(db, FindIntegrityProblems(db));
}

TEntrySoakResult RunEntrySoak(const QSqlDatabase& db, quint32 seed, int steps)
{
    // A new TSoak per call, so no window, count or trace carries over between runs.
    TSoak soak(db, seed);
    return soak.Run(steps);
}

quint32 EntrySoakSeed()
{
    bool ok = false;
    // A seed from VARNEL_SOAK_SEED repeats a run's draws; if it is unset or not a number, a random
    // seed is taken.
    const quint32 given = qEnvironmentVariable("VARNEL_SOAK_SEED").toUInt(&ok);
    return ok ? given : QRandomGenerator::global()->generate();
}
