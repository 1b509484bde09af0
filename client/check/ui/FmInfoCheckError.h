#pragma once
// "校核结果": runs the check rules of a business over an organization and
// its subtree, lists every rule that found records (a choice button with
// the rule's caption and a label with its count) or failed, keeps the report
// of the records found, opens the result list of the chosen rule and saves
// the report as a text file. After corrections in a result list the rule's
// records are read again: its count and the saved report are what the
// records are now.
//
// The result lists belong to the record modules, which hand them in as a
// hook.

#include "client/check/CheckRun.h"
#include "client/shell/ui/FmBasicForm.h"

#include <QSqlDatabase>

#include <functional>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class TSQLBuilder;

class TFmInfoCheckError : public TFmBasicForm {
    Q_OBJECT
public:
    // Opens the result list of a rule's finding modally; returns how many
    // records it still lists when it closes.
    using TResultOpener = std::function<int(QWidget* owner, const TCheckFinding& finding)>;

    TFmInfoCheckError(QSqlDatabase db, TResultOpener opener, QWidget* parent = nullptr);
    ~TFmInfoCheckError() override;

    void SetCheckBuilder(std::unique_ptr<TSQLBuilder> builder);
    void SetCheckOrgCode(const QString& code) { m_orgCode = code; }
    void SetCheckTitle(const QString& title) { m_title = title; }
    // Runs the rules; false (after "没有查出错误！") when no rule found
    // anything or failed, the window not shown.
    bool Prepare(const QString& business);
    // Prepare, then shows the window modally when there are findings.
    void RunCheck(const QString& business);

    const TCheckRunResult& Result() const { return m_result; }
    // The choice buttons and count labels, in the order of the findings
    // (failed rules last).
    QList<QRadioButton*> RuleButtons;
    QList<QLabel*> CountLabels;
    QPushButton *btnModify, *btnExport, *btnClose;
    QPlainTextEdit* MemoReport; // the report, not shown

    // Where "导  出" writes; tests answer for the user.
    std::function<QString(QWidget*, const QString& proposed)> ChooseSaveFile;

private:
    void modify();
    void exportReport();
    int checkedIndex() const;

    QSqlDatabase m_db;
    TResultOpener m_opener;
    std::unique_ptr<TSQLBuilder> m_builder;
    QString m_orgCode;
    QString m_title;
    QString m_business;
    TCheckRunResult m_result;
    QList<TCheckFinding*> m_findings; // into m_result
    QScrollArea* m_scroll;
};

// Shows only the sheet pages of the sets named in sets (separated by ",",
// ";", "+" or blanks) and activates the first of them; all pages when sets
// names none. The result lists of a rule show the rule's sets.
void ShowOnlyRuleSets(class TfmInforAggregateSheet* sheet, const QString& sets);

// The checks of one manager: asks nothing, runs the window over the
// organization (title: its name) with a copy of the manager's builder.
void RunCheckWindow(QWidget* owner, QSqlDatabase db, const QString& business, const TSQLBuilder& listBuilder,
                    const QString& orgCode, const QString& title, TFmInfoCheckError::TResultOpener opener);
