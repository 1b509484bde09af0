#pragma once
// One condition of a query: an item, an operator, a value, the bracket texts
// around it and the link to the next condition.
//
// Values enter the statement only in safe forms: a text value is quoted with
// its quote characters doubled; a number item accepts only a number (anything
// else is an EConvertError naming the item); an IN list is written as a
// bracketed list of such literals. An expression value (cvFunction) is placed
// as it stands and is meant for the measure editor alone, which must set that
// value type explicitly.

#include "client/query/SQLTypes.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TDBField;
class TSQLField;
class TEnumMapping;

class TSQLCondition;

// A condition on the item (with a column of its own): operator, value, the
// link to the next condition and the bracket texts around it.
std::shared_ptr<TSQLCondition> MakeItemCondition(TDBField* item, TConditionOperator op, const QString& value,
                                                 TConditionLink link = clAnd, const QString& lb = {},
                                                 const QString& rb = {});

class TSQLCondition {
public:
    TSQLCondition() = default;
    explicit TSQLCondition(TDBField* item) { SetItem(item); }
    explicit TSQLCondition(std::shared_ptr<TSQLField> field) { SetSQLField(std::move(field)); }

    // Also makes a new SQL column for the item.
    void SetItem(TDBField* item);
    // Also sets Item from the column.
    void SetSQLField(std::shared_ptr<TSQLField> field);

    // The condition as SQL, literals between the markers "[[[[" and "]]]]"
    // (the builder removes them). Sets LastValue.
    QString GetSQL() const;
    // The same, each literal's text handed to `protect`, which returns what to
    // place instead (the builder uses it to keep literals out of the view
    // mapping).
    QString GetSQL(const std::function<QString(const QString&)>& protect) const;
    // The condition in words; operator texts from the "operator" group of the
    // mapping when it has the operator, else the standard texts.
    QString GetDisplayText(const TEnumMapping* texts = nullptr) const;

    // The operator's SQL text (" = ", " LIKE ", ...), reversed for coded items
    // with ReverseCodeOrder.
    QString OperatorText() const;
    static QString LinkText(TConditionLink link);
    static QString OperatorDisplayText(TConditionOperator op, const TEnumMapping* texts = nullptr);
    // The entries of an IN list value: "4,5", "'4','5'", "('4','5')" and the
    // inner part of a quoted list "4','5" all give 4 and 5; a quoted entry
    // may hold "," and a doubled quote. Throws EConvertError for a quote
    // that does not pair up ("1'", "'1", "1',2") or text after a closing
    // quote.
    static QStringList InListEntries(const QString& value);

    int OrderNum = 0;
    TDBField* Item = nullptr;
    QString LBracket;
    TConditionOperator Operator = coEqual;
    QString RBracket;
    TConditionLink ConditionLink = clAnd;
    QString Value;
    QString FunctionText;
    QString ValueText;
    mutable QString LastValue;
    std::shared_ptr<TSQLField> SQLField;
    TConditionValueType ValueType = cvNormal;
    bool ReverseCodeOrder = false;
    bool NoneAsEmpty = false;
};
