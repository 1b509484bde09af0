#pragma once
// The person windows of the general search and of check runs: the search
// over members, applicants or former members with their result lists, the
// check run of a person business, and the result lists of a check rule.

#include "client/member/ui/FmPMSearchResult.h"

#include <QSqlDatabase>

#include <memory>

class QLabel;
class TFmGeneralSearch;
struct TCheckFinding;

// The persons a check rule found ("党员校核结果"), with the rule's error
// text; RemainingCount is what the list still holds when it closes.
class TfmPMCheckErrorResult : public TfmPMSearchResult {
    Q_OBJECT
public:
    explicit TfmPMCheckErrorResult(QWidget* parent = nullptr);
    void SetErrorText(const QString& text);
    void SetRuleSets(const QString& sets) { m_ruleSets = sets; }
    int RemainingCount() const { return RowsRead() == 0 ? 0 : ListCount(); }

    QLabel* lblError;

protected:
    // Only the sheet pages of the rule's sets are shown.
    void showEvent(QShowEvent* event) override;

private:
    QString m_ruleSets;
};

// The applicants a check rule found ("申请入党人校核结果").
class TfmAppPMCheckErrorResult : public TfmAppPMSearchResult {
    Q_OBJECT
public:
    explicit TfmAppPMCheckErrorResult(QWidget* parent = nullptr);
    void SetErrorText(const QString& text);
    void SetRuleSets(const QString& sets) { m_ruleSets = sets; }
    int RemainingCount() const { return RowsRead() == 0 ? 0 : ListCount(); }

    QLabel* lblError;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString m_ruleSets;
};

// The general search over persons of the kind ("PartyMember",
// "ApplyPartyMember"; history: former members), its runs shown in the
// result list of the kind below the organization the user chooses.
std::unique_ptr<TFmGeneralSearch> MakePersonGeneralSearch(QWidget* owner, QSqlDatabase db, const QString& kind,
                                                          bool history, const TSQLBuilder& source);
void OpenPersonGeneralSearch(QWidget* owner, const QString& kind, bool history, const TSQLBuilder& source);

// Opens the result list of a check rule's finding; the records it still
// lists when closed.
int OpenPersonCheckResult(QWidget* owner, const TCheckFinding& finding, const QString& business);
// The check run of the business over the organization and its subtree.
void RunPersonCheck(QWidget* owner, const QString& business, const TSQLBuilder& listBuilder, const QString& orgCode,
                    const QString& orgName);
