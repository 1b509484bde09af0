/*
 * Runs the data-check rules of one business against the records of one organization subtree and
 * turns the results into a text report. RunCheckRules loads the valid rules and copies the list
 * builder once, adding the required fields and the subtree restriction. For each rule it then
 * appends that rule's conditions to a fresh copy of the builder and collects the matching records.
 * Rules that fail are recorded and do not stop the run. CheckReport orders the findings by rule
 * position, and SaveCheckReport writes the report to a file.
 */
#include "client/check/CheckRun.h"

#include "client/query/SQLBuilder.h"
#include "client/query/SQLDBManager.h"
#include "client/query/SubtreeRestriction.h"
#include "client/shell/ErrorLog.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QSqlRecord>

#include <algorithm>

namespace {

const QString kCheckFlag = QStringLiteral("INFOCHECK");

// The pattern is used with LIKE. For example, "PartyMember" gives "PartyMember%", which matches
// rule parameters that begin with it.
QString rulePattern(const QString& business)
{
    // Applicants' rules may carry a prefix; the others a suffix. The
    // business names hold no wildcard characters.
    if (business == QLatin1String("ApplyPartyMember"))
        return QLatin1Char('%') + business;
    return business + QLatin1Char('%');
}

// Makes sure the builder reads the key, the name and the organization.
void requireItems(TSQLBuilder& builder, const QString& business)
{
    // Fields are added only when the builder does not already read them, so a list that shows them
    // gets no duplicate column.
    const QStringList items = IsPersonBusiness(business)
        ? QStringList{QStringLiteral("A0000"), QStringLiteral("A0101"), QStringLiteral("A0160")}
        : QStringList{QStringLiteral("D0107"), QStringLiteral("D0101")};
    const QString set = IsPersonBusiness(business) ? QStringLiteral("A01") : QStringLiteral("D01");
    for (const QString& item : items)
        if (builder.IndexOfField(item) < 0)
            builder.AddFieldByName(set, item);
}

QHash<QString, QString> orgNames(const QSqlDatabase& db, const QString& root)
{
    QHash<QString, QString> names;
    // This matches the root itself and every code below it separated by a dot, so a code that
    // merely begins with the same characters does not match.
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT TRIM(D0107), D0101 FROM D01 WHERE D0107 = ? OR D0107 LIKE ?"),
                          {root, root + QStringLiteral(".%")});
    while (q.next())
        names.insert(q.value(0).toString(), q.value(1).toString());
    return names;
}

} // namespace

// Any business other than "PartyOrg", including an unknown one, counts as a person business.
bool IsPersonBusiness(const QString& business) { return business != QLatin1String("PartyOrg"); }

QList<TCheckRule> LoadCheckRules(const QSqlDatabase& db, const QString& business)
{
    QList<TCheckRule> rules;
    // Only rules whose VALID is '1' are read, in ID order. That order is the position used later
    // to sort the report.
    QSqlQuery q = ExecSql(db,
                          QStringLiteral("SELECT ID, TABLE_INFO, EXP_SQL_CH, ERROR_INTRO FROM DB_CHECK_RULE "
                                         "WHERE PARM LIKE ? AND VALID = '1' ORDER BY ID"),
                          {rulePattern(business)});
    while (q.next())
        rules.push_back({q.value(0).toString().trimmed(), q.value(1).toString().trimmed(), q.value(2).toString(),
                         q.value(3).toString().trimmed()});
    return rules;
}

QList<TFoundRecord> FindRecords(const QSqlDatabase& db, TSQLBuilder& builder, const QString& business)
{
    const bool persons = IsPersonBusiness(business);
    const QString sql = builder.BuildSQL(false, true, true);
    // A failing statement must not end an enclosing transaction.
    TTransaction scope(db);
    QSqlQuery q = ExecSql(db, sql);
    // Column names are compared case-insensitively. When a column is absent, the lambda gives -1,
    // and that field of each record is left empty.
    const auto column = [&q](const QString& name) {
        for (int i = 0; i < q.record().count(); ++i)
            if (q.record().fieldName(i).compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
    const int key = column(persons ? QStringLiteral("A0000") : QStringLiteral("D0107"));
    const int name = column(persons ? QStringLiteral("A0101") : QStringLiteral("D0101"));
    // Only person records carry an organization, which the report uses for its grouping.
    const int org = persons ? column(QStringLiteral("A0160")) : -1;
    QList<TFoundRecord> records;
    while (q.next())
        records.push_back({key < 0 ? QString() : q.value(key).toString().trimmed(),
                           name < 0 ? QString() : q.value(name).toString().trimmed(),
                           org < 0 ? QString() : q.value(org).toString().trimmed()});
    return records;
}

TCheckRunResult RunCheckRules(const QSqlDatabase& db, const TSQLBuilder& listBuilder, const QString& business,
                              const QString& orgCode, const std::function<void(int, int)>& progress)
{
    TCheckRunResult result;
    const QList<TCheckRule> rules = LoadCheckRules(db, business);
    const bool persons = IsPersonBusiness(business);

    // The caller's builder is never changed. Each rule below starts from this copy, so the
    // conditions of one rule never carry over to the next.
    auto scoped = listBuilder.Clone();
    requireItems(*scoped, business);
    // The organization and everything below it (not merely codes that
    // begin with the same characters).
    RestrictToOrgSubtree(*scoped, QString::fromLatin1(persons ? "A01" : "D01"),
                         QString::fromLatin1(persons ? "A0160" : "D0107"), orgCode, false);
    TSQLDBManager manager(db, listBuilder.Structure());
    result.Persons = persons;
    if (persons)
        result.OrgNames = orgNames(db, orgCode.trimmed());

    for (int r = 0; r < rules.size(); ++r) {
        // Progress is reported as (index, count) before each rule, so it runs from 0 to count
        // minus 1.
        if (progress)
            progress(r, int(rules.size()));
        const TCheckRule& rule = rules.at(r);
        TCheckFinding finding;
        finding.Rule = rule;
        try {
            const TConditionList conditions = manager.LoadConditions(rule.Id, kCheckFlag);
            // A rule with no conditions is skipped: it does not count in RulesRun and gets no
            // finding.
            if (conditions.empty())
                continue;
            ++result.RulesRun;
            std::shared_ptr<TSQLBuilder> builder = scoped->Clone();
            builder->SetDistinct(true);
            // The rule's conditions as one group after the subtree, copied so
            // the brackets added here stay out of anything shared.
            for (size_t i = 0; i < conditions.size(); ++i) {
                auto c = std::make_shared<TSQLCondition>(*conditions[i]);
                // A single condition gets both the opening and the closing bracket.
                if (i == 0)
                    c->LBracket.prepend(QLatin1Char('('));
                if (i + 1 == conditions.size()) {
                    c->RBracket.append(QLatin1Char(')'));
                    c->ConditionLink = clAnd;
                }
                builder->AddCondition(std::move(c));
            }
            finding.Builder = builder;
            finding.Records = FindRecords(db, *builder, business);
        } catch (const EVarnelError& e) {
            finding.Failure = e.message();
            WriteErrorLog(QStringLiteral("校核规则“%1”(%2)执行失败：%3").arg(rule.Intro, rule.Id, e.message()));
        }
        // A rule that ran without error and found nothing leaves no trace in the result.
        if (!finding.Failed() && finding.Records.isEmpty())
            continue;
        // The position is the rule's index in the loaded list. It lets CheckReport merge found and
        // failed rules back into rule order.
        finding.Position = r;
        if (finding.Failed())
            result.Failed.push_back(finding);
        else
            result.Found.push_back(finding);
    }
    result.Report = CheckReport(result);
    return result;
}

QStringList CheckReport(const TCheckRunResult& result)
{
    QList<const TCheckFinding*> findings;
    for (const TCheckFinding& f : result.Found)
        if (!f.Records.isEmpty())
            findings << &f;
    for (const TCheckFinding& f : result.Failed)
        findings << &f;
    // For example, if rule 0 found records, rule 1 failed and rule 2 found records, the entries
    // come out in the order 0, 1, 2, numbered 第[1] to 第[3].
    std::stable_sort(findings.begin(), findings.end(),
                     [](const TCheckFinding* a, const TCheckFinding* b) { return a->Position < b->Position; });
    QStringList report;
    int entry = 0;
    for (const TCheckFinding* finding : findings) {
        // A blank line separates entries, but none comes before the first.
        if (!report.isEmpty())
            report << QString();
        report << QStringLiteral("*********************************************");
        report << QStringLiteral("第[%1]条").arg(++entry);
        report << QStringLiteral("错误信息= ") + finding->Rule.ErrorText.trimmed();
        if (finding->Failed()) {
            report << QStringLiteral("校核规则执行失败= ") + finding->Failure;
            continue;
        }
        QString lastOrg;
        bool first = true;
        for (const TFoundRecord& record : finding->Records) {
            if (result.Persons) {
                // A header is written whenever the organization changes between consecutive
                // records, so records of one organization that are not adjacent get a header each
                // time. A code missing from OrgNames shows an empty name before the bracketed
                // code.
                if (first || record.OrgCode != lastOrg) {
                    report << QStringLiteral("--------------------------------------------");
                    report << result.OrgNames.value(record.OrgCode) + QLatin1Char('(') + record.OrgCode
                            + QLatin1Char(')');
                }
                lastOrg = record.OrgCode;
                first = false;
            }
            report << record.Name;
        }
    }
    return report;
}

QString CheckReportFileName(const QString& title, const QString& business, const QDateTime& when)
{
    QString words = QStringLiteral("党组织信息查错结果");
    // Any business other than these two gets the organization wording.
    if (business == QLatin1String("PartyMember"))
        words = QStringLiteral("党员信息全集查错结果");
    else if (business == QLatin1String("ApplyPartyMember"))
        words = QStringLiteral("申请入党人信息全集查错结果");
    QString name = title + words + when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The colons of the time become dots, so "HH:mm:ss" ends up as "HH.mm.ss". Slashes in the
    // title become underscores.
    name.replace(QLatin1Char(':'), QLatin1Char('.'));
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return name + QStringLiteral(".txt");
}

void SaveCheckReport(const QString& path, const QStringList& report)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit. If writing
    // fails, any existing file at the path is left unchanged.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw EFOpenError(QStringLiteral("无法写入文件“%1”！").arg(path));
    // Lines are joined with CRLF and encoded as UTF-8, and a final CRLF follows. An empty report
    // writes just that line ending.
    file.write(report.join(QStringLiteral("\r\n")).toUtf8());
    file.write("\r\n");
    if (!file.commit())
        throw EFOpenError(QStringLiteral("无法写入文件“%1”！").arg(path));
}
