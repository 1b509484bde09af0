#pragma once
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Which codes a code field offers, given the business and the other values of
// the record. A filter either admits only the listed codes and code prefixes
// (an OR of its terms) or admits every code but the listed ones (an AND of
// exclusions). The filters are fixed by the program; record values only
// choose among them and never enter the filter text.
struct TCodeFilter {
    enum class Kind { Only, AllBut };
    Kind kind = Kind::AllBut;
    QStringList codes; // exact codes
    QStringList prefixes; // "1" admits every code beginning with "1" (Only filters)

    bool isEmpty() const { return codes.isEmpty() && prefixes.isEmpty(); }
    bool accepts(const QString& code) const;
    // The condition on the code table's CODE column, in brackets so that it
    // can be joined with other conditions by AND; empty for an empty filter.
    QString sqlText() const;
};

// The values of the record being edited, by item code ("" when empty).
using TRecordValues = std::function<QString(const QString& item)>;

// The filter of a code field; empty when the item has none.
TCodeFilter CodeFieldFilter(const QString& business, const QString& item, const TRecordValues& values);

// The filter text of a code field's drop-down list: the item's filter joined
// with the leaf-only condition for code tables; organization look-ups (code
// tables whose name begins with "D") get the filter alone.
QString CodeListCondition(const QString& codeTable, const TCodeFilter& filter);

// Why the code chooser refuses to open for this field, or nothing.
std::optional<QString> CodeChooserRefusal(const QString& item, const TRecordValues& values);

// Items that place a record in the organization tree: an organization's
// code and its parent's code, the organization a person belongs to. They
// change only through the card's code change and the inner transfer, which
// keep the tree and everything below it consistent; the sheet shows them
// read-only.
bool IsTreePlacingItem(const QString& table, const QString& item);

// What changing a code field does to the other fields of its page.
struct TFieldSwitch {
    enum class Colour { Normal, Required };
    QString item;
    bool enabled = true;
    Colour colour = Colour::Normal; // when enabled
};
QList<TFieldSwitch> DependentFieldSwitches(const QString& table, const QString& changedItem, const QString& value,
                                           bool changedIsCodeField);
