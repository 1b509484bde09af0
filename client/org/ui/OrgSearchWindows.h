#pragma once
// The organization windows of the general search and of check runs: the
// search over organizations with its result list, the check run of the
// organizations, and the result list of a check rule.

#include "client/org/ui/FmOrgSearchResult.h"

#include <QSqlDatabase>

#include <memory>

class QLabel;
class TFmGeneralSearch;
struct TCheckFinding;

// The organizations a check rule found ("党组织校核结果").
class TfmOrgCheckErrorResult : public TfmOrgSearchResult {
    Q_OBJECT
public:
    explicit TfmOrgCheckErrorResult(QWidget* parent = nullptr);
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

std::unique_ptr<TFmGeneralSearch> MakeOrgGeneralSearch(QWidget* owner, QSqlDatabase db, const TSQLBuilder& source);
void OpenOrgGeneralSearch(QWidget* owner, const TSQLBuilder& source);
int OpenOrgCheckResult(QWidget* owner, const TCheckFinding& finding);
void RunOrgCheck(QWidget* owner, const TSQLBuilder& listBuilder, const QString& orgCode, const QString& orgName);
