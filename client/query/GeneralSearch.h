#pragma once
// The general search ("组合查询"): conditions over the sets of one business,
// each an item, an operator and a value, with brackets and AND/OR links
// between them. A run or a save works on copies of the conditions built into
// a fresh clone of the template builder, so a failure leaves the composed
// conditions as they were. Fixed queries are kept in SQL_BUILDER and
// SQL_CONDITION (module "SEARCH") and travel between installations as
// packages of kind FixCondition.

#include "client/query/SQLManager.h"
#include "common/errors/VarnelError.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <memory>

class TCustomBusiness;
struct TLogEntry;
class TDBField;
class TEnumMapping;
class TSQLBuilder;

// A composed search that cannot run or be stored: the message says why.
VARNEL_ERROR_KIND(ESearchError, EVarnelError)

// What a value of an item must look like.
enum class TValueKind {
    Text, // any text
    Number, // integer and decimal items
    DateText, // "yyyy", "yyyyMM", "yyyyMMdd" or "<无>"
    Code // a code of the item's code table
};
TValueKind ValueKindOf(const TDBField& item);

// An operator the user may choose: its enumerator name (what the choice is
// keyed by), its text and whether it takes a value.
struct TOperatorChoice {
    QString Name;
    QString Text;
    TConditionOperator Operator = coEqual;
    bool TakesValue = true;
};
// The operators of the "operator" group of the mapping (the standard texts
// without one), IN lists left out: a list value has no entry of its own.
QList<TOperatorChoice> SearchOperators(const TEnumMapping* texts = nullptr);
// Whether the operator tests for an empty or a filled item (no value).
bool IsEmptinessTest(TConditionOperator op);

// Throws EConvertError, naming the item, when the value does not fit the
// item's kind. Codes are looked up in the item's code table on db (prefix
// tests accept any digits and letters).
void CheckSearchValue(const QSqlDatabase& db, const TDBField& item, TConditionOperator op, const QString& value);
// An empty text when every "(" of the conditions closes after it opens and
// every ")" closes one; otherwise the message.
QString BracketProblem(const TConditionList& conditions);

// Prepares the statement with a condition that holds for no row and returns
// its column names; the statement never runs over the data. It runs in a
// read-only scope that is rolled back, as one statement. Throws
// EDatabaseError with the server's message.
QStringList TestStatementSyntax(const QSqlDatabase& db, const QString& sql);

// One fixed query of the list.
struct TFixedQuery {
    int Id = 0;
    QString RelationId;
    QString Caption;
    bool IsSystem = false;
};

class TGeneralSearch {
public:
    // kind: "PartyOrg", "PartyMember" or "ApplyPartyMember"; historyMode for
    // former members (kind "PartyMember", fixed queries of the type
    // "HisPartyMember"). source: a copy of the calling list's builder.
    TGeneralSearch(QSqlDatabase db, const QString& kind, bool historyMode, const TSQLBuilder& source);
    ~TGeneralSearch();

    const QString& Kind() const { return m_kind; }
    bool HistoryMode() const { return m_historyMode; }
    // The TYPE of this window's fixed queries.
    QString QueryType() const;
    TCustomBusiness* Business() const;
    // The operator texts of the database (nullptr: the standard texts).
    const TEnumMapping* OperatorTexts() const { return m_texts; }
    // The items offered for a set: its items in order, without the keys
    // A0000, D0107 and A1407.
    QList<TDBField*> SearchItems(const QString& set) const;

    const TConditionList& Conditions() const { return m_conditions; }
    int ConditionCount() const { return int(m_conditions.size()); }
    // The condition's line in the display list.
    QString DisplayText(int i) const;
    QStringList DisplayLines() const;

    // Adds a condition (link AND, no brackets). The value is trimmed; the
    // empty tests take none. Throws ESearchError without a value where one is
    // needed, EConvertError for a value of the wrong kind; nothing is added
    // then. Returns its position.
    int AddCondition(const QString& set, const QString& item, const QString& operatorName, const QString& value,
                     const QString& valueText = {});
    // Links, brackets and order of the condition at i; out-of-range
    // positions change nothing.
    void SetLink(int i, TConditionLink link);
    void AddOpening(int i);
    void AddClosing(int i);
    void RemoveOpening(int i);
    void RemoveClosing(int i);
    // Moves the condition at i one place up (delta -1) or down (+1); false
    // when it cannot move.
    bool Move(int i, int delta);
    void Remove(int i);
    void Clear();

    // The statement builder of a run: a fresh clone of the template with
    // copies of the conditions, enclosed in one pair of brackets, code order
    // reversed, members flowing in left out unless included, DISTINCT; its
    // statement passed the syntax test. Throws ESearchError (no conditions,
    // unbalanced brackets, failed syntax test) or EConvertError.
    std::unique_ptr<TSQLBuilder> BuildRun(bool includeInflow) const;
    // Keeps a run's builder inside the organization and everything below it.
    void RestrictRun(TSQLBuilder& run, const QString& orgCode) const;

    QList<TFixedQuery> FixedQueries() const;
    // Loads the query's conditions in place of the composed ones. A system
    // query is loaded for use only: saving it stores a new query.
    void LoadFixedQuery(const TFixedQuery& query);
    const QString& LoadedRelationId() const { return m_loadedRelationId; }
    // Stores the conditions as a fixed query named name: the loaded query is
    // replaced (same relation id), otherwise a new one is made; one
    // transaction with its log entry. Throws ESearchError (nothing to store,
    // no name, a name in use, failed syntax test). Returns the relation id.
    QString SaveFixedQuery(const QString& name);
    // Deletes the query and its conditions in one transaction; a system
    // query is refused (ESearchError).
    void DeleteFixedQuery(const TFixedQuery& query);
    // Writes the query as a package file of kind FixCondition.
    void ExportFixedQuery(const TFixedQuery& query, const QString& packagePath) const;
    // Stores the query of a package under a new relation id as a user
    // query. Only items of the structure with plain values are accepted: a
    // package carrying a computed column, an expression value, an unknown
    // item, operator or link, or conditions that do not make a valid
    // statement is refused (ESearchError) and nothing is stored. Returns the
    // caption.
    QString ImportFixedQuery(const QString& packagePath);

private:
    // Copies of the conditions, numbered in display order, enclosed in one
    // pair of brackets; the last one links to nothing.
    TConditionList enclosedCopies(const TConditionList& conditions) const;
    std::unique_ptr<TSQLBuilder> buildTested(const TConditionList& conditions, bool forRun, bool includeInflow,
                                             const QString& failure) const;
    TDBField* findItem(const QString& set, const QString& item) const;
    TLogEntry entry(const QString& action, const QString& target) const;

    QSqlDatabase m_db;
    QString m_kind;
    bool m_historyMode = false;
    std::unique_ptr<TSQLBuilder> m_template;
    std::unique_ptr<ISQLManager> m_manager;
    TConditionList m_conditions;
    QString m_loadedRelationId;
    const TEnumMapping* m_texts = nullptr;
    std::unique_ptr<class TUtilDBManager> m_util;
};
