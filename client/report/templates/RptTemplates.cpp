/*
 * Stores and checks report templates: reports in RPTTEMPLATECLASS, their sub-tables in RPTTEMPLATE
 * with RPTTEMPLATE_ATTRIBUTE, the stored design content, and the analysis templates of
 * RPTALLFETCH. Each write method first validates its input through CheckReport, CheckSubTable or
 * inline checks, then opens a TLoggedAction, runs its SQL, notes a design-change entry and calls
 * commit last, so a refusal thrown on the way never reaches commit. A sub-table id is the
 * four-digit report number followed by a four-digit sub number. Listing, adding and content access
 * pin VERSION to kVersion, while renumbering and deleting match rows of every version.
 */
#include "client/report/templates/RptTemplates.h"

#include "client/records/LoggedAction.h"
#include "client/records/OperationLog.h"
#include "common/database/SqlExec.h"

#include <QDate>
#include <QRegularExpression>
#include <QSqlQuery>

namespace {

// The only template version this file lists, creates and reads content for; it is bound as text to
// the VERSION columns.
const QString kVersion = QStringLiteral("1");

// True only for a non-empty string of ASCII digits, e.g. "3100" passes while "31a0" and "" fail; a
// non-ASCII digit fails because only the '0'..'9' range is accepted.
bool allDigits(const QString& text)
{
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return !text.isEmpty();
}

// Key columns holding a sub-table's number, moved with it in this order; the
// TABLENAME steps make other sub-tables' references follow.
struct TKeyColumn {
    // Table name, pasted unquoted into the generated SQL.
    const char* table;
    // Column name, pasted into the SQL the same way as the table.
    const char* column;
};
// RenumberSubTable runs one UPDATE per entry in this order. RPTALLFETCHCONDELE is moved here but
// has no entry in kDeleted, because DeleteSubTable refuses while such rows exist, so none are left
// to delete.
constexpr TKeyColumn kRenumbered[] = {
    {"RPTTEMPLATE", "RPTID"},
    {"RPTBLOCK", "RPTID"},
    {"RPTMEASUREBIND", "RPTID"},
    {"RPTDATASOURCE", "RPTID"},
    {"RPTSQL", "RPTID"},
    {"RPTCHECKRULE", "RPTID"},
    {"RPTFORMULA", "RPTID"},
    {"RPTFORMULAELEMENT", "RPTID"},
    {"RPTFORMULAELEMENT", "TABLENAME"},
    {"RPTCHECKRULERELATETABLE", "RPTID"},
    {"RPTCHECKRULERELATETABLE", "TABLENAME"},
    {"RPTVARIABLE", "RPTID"},
    {"RPTCELL", "RPTID"},
    {"RPTREPORT", "TEMID"},
    {"RPTSINGLETMPCONDITION", "RPTID"},
    {"RPTCOMBINEFETCHCONDELEMENTS", "RPTID"},
    {"RPTTEMPLATE_DEFINES", "RPTID"},
    {"RPTTEMPLATE_DEFINE", "RPTID"},
    {"RPTTEMPLATE_ATTRIBUTE", "RPTID"},
    {"RPTALLFETCHCONDELE", "RPTID"},
};

// Expressions that name sub-tables as "T" and the number.
constexpr TKeyColumn kExpressions[] = {
    {"RPTCHECKRULE", "CHECKRULE"},
    {"RPTFORMULA", "EXPRESSION"},
    {"RPTFORMULA", "ORIGINEXPRESSION"},
    {"RPTFORMULAELEMENT", "EXPRESSION"},
};

// Rows of a sub-table, deleted children first and the template row last but
// its filled reports and attributes.
constexpr TKeyColumn kDeleted[] = {
    {"RPTBLOCK", "RPTID"},
    {"RPTMEASUREBIND", "RPTID"},
    {"RPTDATASOURCE", "RPTID"},
    {"RPTSQL", "RPTID"},
    {"RPTCHECKRULE", "RPTID"},
    {"RPTFORMULA", "RPTID"},
    {"RPTFORMULAELEMENT", "RPTID"},
    {"RPTCHECKRULERELATETABLE", "RPTID"},
    {"RPTVARIABLE", "RPTID"},
    {"RPTCELL", "RPTID"},
    {"RPTTEMPLATE", "RPTID"},
    {"RPTREPORT", "TEMID"},
    {"RPTSINGLETMPCONDITION", "RPTID"},
    {"RPTCOMBINEFETCHCONDELEMENTS", "RPTID"},
    {"RPTTEMPLATE_DEFINES", "RPTID"},
    {"RPTTEMPLATE_DEFINE", "RPTID"},
    {"RPTTEMPLATE_ATTRIBUTE", "RPTID"},
};

} // namespace

// Four fixed data-source labels; a caller's index into this list is what AddSubTable and
// RenumberSubTable store as DATASOURCE.
QStringList RptDataSourceNames()
{
    return {QStringLiteral("党员统计"), QStringLiteral("申请人统计"), QStringLiteral("党组织统计"),
            QStringLiteral("单位统计")};
}

// TEMPTYPE "0" and "1" get their own labels. Every other value falls back to the third label,
// including the '2' that ListSubTables substitutes when a sub-table has no attribute row.
QString RptKindLabel(const QString& tempType)
{
    if (tempType == QLatin1String("0"))
        return QStringLiteral("手添表");
    if (tempType == QLatin1String("1"))
        return QStringLiteral("直统表");
    return QStringLiteral("其他表");
}

// Shared by CheckReport for numbers below RptFirstLocalNumber.
QString RptReservedNumberMessage()
{
    return QStringLiteral("报表编号：0000 至 3099 为HQB使用编号！请使用大于等于 3100 的编号！");
}

// Three outcomes: an empty or blank entry yields an empty string, meaning no time is given; a
// malformed or impossible date yields nullopt; otherwise the stored form, e.g. "2007-1-5" becomes
// "2007年01月05日".
std::optional<QString> RptMakeTimeText(const QString& dialogText)
{
    const QString text = dialogText.trimmed();
    if (text.isEmpty())
        return QString();
    // One- or two-digit month and day are allowed, so both "2007-01-05" and "2007-1-5" match.
    static const QRegularExpression shape(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    const auto match = shape.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    // The shape alone lets "2007-02-30" through; QDate rejects it here.
    if (!date.isValid())
        return std::nullopt;
    return date.toString(QStringLiteral("yyyy年MM月dd日"));
}

// Inverse of RptMakeTimeText for the dialog, e.g. "2007年01月05日" becomes "2007-01-05". Stored text
// in any other form, including an empty one, comes back as an empty string.
QString RptDialogMakeTime(const QString& stored)
{
    const QDate date = QDate::fromString(stored.trimmed(), QStringLiteral("yyyy年MM月dd日"));
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

int TRptTemplateStore::countOf(const QString& sql, const QVariantList& binds) const
{
    // A result that does not convert to an integer counts as 0.
    return QueryValue(m_db, sql, binds).toInt();
}

std::vector<std::pair<QString, QString>> TRptTemplateStore::ListReports() const
{
    std::vector<std::pair<QString, QString>> reports;
    // Only reports whose MODIPASSWORD holds RptOwnerMarker are listed; InsertReport writes that
    // marker, and UpdateReport and DeleteReport require it.
    QSqlQuery q = ExecSql(m_db,
                          QStringLiteral("SELECT CLASSID, NAME FROM RPTTEMPLATECLASS WHERE MODIPASSWORD = ? "
                                         "ORDER BY CLASSID"),
                          {QString::fromLatin1(RptOwnerMarker)});
    while (q.next())
        reports.emplace_back(q.value(0).toString(), q.value(1).toString());
    return reports;
}

// Unlike ListReports, this has no owner filter, so any existing report can be loaded for viewing.
TRptModelRecord TRptTemplateStore::LoadReport(const QString& classId) const
{
    QSqlQuery q = ExecSql(m_db,
                          QStringLiteral("SELECT CLASSID, NAME, REMARKS, MAINTITLE, SUBTITLE, MAKERONE, MAKERTWO, "
                                         "MAKETIME, FILLINRANGE, SECRETLEVEL FROM RPTTEMPLATECLASS WHERE CLASSID = ?"),
                          {classId});
    if (!q.next())
        throw ERptRefused(QStringLiteral("报表[%1]不存在！").arg(classId));
    TRptModelRecord r;
    r.CLASSID = q.value(0).toString();
    r.NAME = q.value(1).toString();
    r.REMARKS = q.value(2).toString();
    r.MAINTITLE = q.value(3).toString();
    r.SUBTITLE = q.value(4).toString();
    r.MAKERONE = q.value(5).toString();
    r.MAKERTWO = q.value(6).toString();
    // MAKETIME is turned into the dialog's yyyy-MM-dd form so that CheckReport and RptMakeTimeText
    // accept it again on save.
    r.MAKETIME = RptDialogMakeTime(q.value(7).toString());
    r.FILLINRANGE = q.value(8).toString();
    r.SECRETLEVEL = q.value(9).toString();
    return r;
}

// The first failing check wins, in field order: number, name, main title, time, then the database
// uniqueness checks. nullopt means the record may be saved.
std::optional<TRptProblem> TRptTemplateStore::CheckReport(const TRptModelRecord& record, bool adding) const
{
    const QString number = record.CLASSID.trimmed();
    const QString name = record.NAME.trimmed();
    if (number.isEmpty())
        return TRptProblem{QStringLiteral("报表编号不能为空请输入！"), TRptField::Number};
    if (number.size() != 4 || !allDigits(number))
        return TRptProblem{QStringLiteral("报表编号必须为4位数字！请重新输入！"), TRptField::Number};
    // Runs only after the four-digit check, so toInt cannot fail here.
    if (number.toInt() < RptFirstLocalNumber)
        return TRptProblem{RptReservedNumberMessage(), TRptField::Number};
    if (name.isEmpty())
        return TRptProblem{QStringLiteral("报表名称不能为空，表输入！"), TRptField::Name};
    if (record.MAINTITLE.trimmed().isEmpty())
        return TRptProblem{QStringLiteral("标题一不能为空！请输入！"), TRptField::MainTitle};
    if (!RptMakeTimeText(record.MAKETIME))
        return TRptProblem{QStringLiteral("制表时间格式错误！正确的格式如：<2007-01-01> "), TRptField::MakeTime};
    // A new report must not reuse an existing number or name. An edited one keeps its number, and
    // only its name must be unused by any other CLASSID.
    if (adding) {
        if (countOf(QStringLiteral("SELECT COUNT(CLASSID) AS NUM FROM RPTTEMPLATECLASS WHERE CLASSID = ?"), {number})
            > 0)
            return TRptProblem{QStringLiteral("已经存在编号为：[%1] 的报表！报表编号重复！请重新输入！").arg(number),
                               TRptField::Number};
        if (countOf(QStringLiteral("SELECT COUNT(NAME) AS NUM FROM RPTTEMPLATECLASS WHERE NAME = ?"), {name}) > 0)
            return TRptProblem{QStringLiteral("报表名称为：[ %1 ]的报表已经存在！请重新输入报表名称！").arg(name),
                               TRptField::Name};
    } else if (countOf(
                   QStringLiteral("SELECT COUNT(NAME) AS NUM FROM RPTTEMPLATECLASS WHERE CLASSID <> ? AND NAME = ?"),
                   {number, name})
               > 0) {
        return TRptProblem{QStringLiteral("报表名称：[ %1 ]已经存在！请重新输入！").arg(name), TRptField::Name};
    }
    return std::nullopt;
}

// PARENT, MODIFIABLE, PAPERSIZE and TYPE get fixed values. SORTID becomes one past the current
// maximum, which is 1 in an empty table.
void TRptTemplateStore::InsertReport(const TRptModelRecord& r)
{
    // Passing this check guarantees RptMakeTimeText has a value, which makes the dereference below
    // valid.
    if (const auto problem = CheckReport(r, true))
        throw ERptRefused(problem->message);
    TLoggedAction action(m_db);
    ExecSql(m_db,
            QStringLiteral("INSERT INTO RPTTEMPLATECLASS (CLASSID, NAME, PARENT, REMARKS, MODIFIABLE, MODIPASSWORD, "
                           "MAINTITLE, SUBTITLE, MAKERONE, MAKERTWO, MAKETIME, FILLINRANGE, SECRETLEVEL, PAPERSIZE, "
                           "TYPE, SORTID) VALUES (?, ?, '0', ?, '1', ?, ?, ?, ?, ?, ?, ?, ?, 'A4', '2', "
                           "(SELECT COALESCE(MAX(SORTID), 0) + 1 FROM RPTTEMPLATECLASS))"),
            {r.CLASSID.trimmed(), r.NAME.trimmed(), TextValue(r.REMARKS.trimmed()), QString::fromLatin1(RptOwnerMarker),
             TextValue(r.MAINTITLE.trimmed()), TextValue(r.SUBTITLE.trimmed()), TextValue(r.MAKERONE.trimmed()),
             TextValue(r.MAKERTWO.trimmed()), TextValue(*RptMakeTimeText(r.MAKETIME)),
             TextValue(r.FILLINRANGE.trimmed()), TextValue(r.SECRETLEVEL.trimmed())});
    action.note(DesignChangeEntry(QStringLiteral("RPTTEMPLATECLASS"), QStringLiteral("报表"),
                                  QStringLiteral("添加记录"),
                                  r.CLASSID.trimmed() + QLatin1Char(' ') + r.NAME.trimmed()));
    action.commit();
}

// Only the descriptive fields change; CLASSID and the owner marker act as the key.
void TRptTemplateStore::UpdateReport(const TRptModelRecord& r)
{
    if (const auto problem = CheckReport(r, false))
        throw ERptRefused(problem->message);
    TLoggedAction action(m_db);
    const QSqlQuery q =
        ExecSql(m_db,
                QStringLiteral("UPDATE RPTTEMPLATECLASS SET NAME = ?, REMARKS = ?, MAINTITLE = ?, SUBTITLE = ?, "
                               "MAKERONE = ?, MAKERTWO = ?, MAKETIME = ?, FILLINRANGE = ?, SECRETLEVEL = ? "
                               "WHERE CLASSID = ? AND MODIPASSWORD = ?"),
                {r.NAME.trimmed(), TextValue(r.REMARKS.trimmed()), TextValue(r.MAINTITLE.trimmed()),
                 TextValue(r.SUBTITLE.trimmed()), TextValue(r.MAKERONE.trimmed()), TextValue(r.MAKERTWO.trimmed()),
                 TextValue(*RptMakeTimeText(r.MAKETIME)), TextValue(r.FILLINRANGE.trimmed()),
                 TextValue(r.SECRETLEVEL.trimmed()), r.CLASSID.trimmed(), QString::fromLatin1(RptOwnerMarker)});
    // Reports issued from above are not changed here.
    if (q.numRowsAffected() != 1)
        throw ERptRefused(QStringLiteral("报表[%1]不是本单位制作的报表，不能修改！").arg(r.CLASSID.trimmed()));
    // Reached only when exactly one owned row was updated.
    action.note(DesignChangeEntry(QStringLiteral("RPTTEMPLATECLASS"), QStringLiteral("报表"),
                                  QStringLiteral("修改记录"),
                                  r.CLASSID.trimmed() + QLatin1Char(' ') + r.NAME.trimmed()));
    action.commit();
}

// The name is used only in messages and the change note.
void TRptTemplateStore::DeleteReport(const QString& classId, const QString& name)
{
    TLoggedAction action(m_db);
    // Sub-tables of any version keep the report.
    if (countOf(QStringLiteral("SELECT COUNT(*) FROM RPTTEMPLATE WHERE TYPE = ?"), {classId}) > 0)
        throw ERptRefused(QStringLiteral("套表：[ %1 ]下有子表存在！请先删除其子表！").arg(name));
    const QSqlQuery q =
        ExecSql(m_db, QStringLiteral("DELETE FROM RPTTEMPLATECLASS WHERE CLASSID = ? AND MODIPASSWORD = ?"),
                {classId, QString::fromLatin1(RptOwnerMarker)});
    // No row with this CLASSID and the owner marker means nothing was deleted, so the report is
    // refused before commit.
    if (q.numRowsAffected() != 1)
        throw ERptRefused(QStringLiteral("报表[%1]不是本单位制作的报表，不能删除！").arg(classId));
    action.note(DesignChangeEntry(QStringLiteral("RPTTEMPLATECLASS"), QStringLiteral("报表"),
                                  QStringLiteral("删除记录"), classId + QLatin1Char(' ') + name));
    action.commit();
}

// Only sub-tables of kVersion whose TYPE holds the report number are listed. The attribute row is
// joined on the same version; without one, the kind defaults to '2' and the data source to 0.
std::vector<TRptSubTable> TRptTemplateStore::ListSubTables(const QString& classId) const
{
    std::vector<TRptSubTable> list;
    QSqlQuery q = ExecSql(m_db,
                          QStringLiteral("SELECT T.RPTID, T.NAME, T.TYPE, COALESCE(A.TEMPTYPE, '2'), "
                                         "COALESCE(A.DATASOURCE, 0) FROM RPTTEMPLATE T LEFT JOIN RPTTEMPLATE_ATTRIBUTE "
                                         "A ON A.RPTID = T.RPTID AND A.VERSION = T.VERSION "
                                         "WHERE T.TYPE = ? AND T.VERSION = ? ORDER BY T.RPTID"),
                          {classId, kVersion});
    while (q.next()) {
        TRptSubTable entry;
        entry.RptId = q.value(0).toString();
        entry.Name = q.value(1).toString();
        entry.ClassId = q.value(2).toString();
        entry.TempType = q.value(3).toString().trimmed();
        entry.KindLabel = RptKindLabel(entry.TempType);
        // RPTID is the report number plus the sub number, e.g. "31000100" gives "0100".
        entry.SubNumber = entry.RptId.right(4);
        entry.DataSource = q.value(4).toInt();
        list.push_back(entry);
    }
    return list;
}

// subNumber is the four-digit part. oldNumber is empty when adding; when renaming it is compared
// against full ids, so it holds the previous full RPTID. A sub number ending in "00" marks a main
// table, and a rename may not move a sub-table between that kind and the other.
std::optional<TRptProblem> TRptTemplateStore::CheckSubTable(const QString& classId, const QString& subNumber,
                                                            const QString& name, const QStringList& existing,
                                                            const QString& oldNumber) const
{
    const QString trimmedName = name.trimmed();
    if (trimmedName.isEmpty())
        return TRptProblem{QStringLiteral("请填写子表名称"), TRptField::Name};
    // Length is checked before the digit check, so "12a" gets the length message rather than the
    // digit one.
    if (subNumber.size() != 4)
        return TRptProblem{QStringLiteral("子表编号长度不够"), TRptField::Number};
    const bool renaming = !oldNumber.isEmpty();
    if (renaming) {
        const bool wasMain = oldNumber.endsWith(QLatin1String("00"));
        const bool isMain = subNumber.endsWith(QLatin1String("00"));
        if (wasMain && !isMain)
            return TRptProblem{QStringLiteral("子表原为主表，不可改为名册"), TRptField::Number};
        if (!wasMain && isMain)
            return TRptProblem{QStringLiteral("子表原为名册，不可改为主表"), TRptField::Number};
    }
    if (!allDigits(subNumber))
        return TRptProblem{QStringLiteral("含有非数字字符，请重新填写"), TRptField::Number};
    const QString full = classId + subNumber;
    // Keeping the same id during a rename is not a clash.
    if (existing.contains(full) && full != oldNumber)
        return TRptProblem{QStringLiteral("已经存在此子表编号，请更换"), TRptField::Number};
    // The renamed sub-table itself may keep its name under a new number.
    const int sameName = renaming
        ? countOf(QStringLiteral("SELECT COUNT(RPTID) AS NUM FROM RPTTEMPLATE WHERE TYPE = ? AND NAME = ? "
                                 "AND RPTID <> ? AND RPTID <> ?"),
                  {classId, trimmedName, full, oldNumber})
        : countOf(QStringLiteral("SELECT COUNT(RPTID) AS NUM FROM RPTTEMPLATE WHERE TYPE = ? AND NAME = ?"),
                  {classId, trimmedName});
    if (sameName > 0)
        return TRptProblem{QStringLiteral("子表名称为：[%1] 的子表已经存在！请重新输入子表名称！").arg(trimmedName),
                           TRptField::Name};
    return std::nullopt;
}

// The checks run in stages: CheckSubTable against the listed ids, then that the report exists.
// Last, inside the action, comes a check against every version, since the listed ids cover
// kVersion only.
void TRptTemplateStore::AddSubTable(const QString& classId, const QString& subNumber, const QString& name,
                                    int dataSource)
{
    QStringList existing;
    for (const TRptSubTable& entry : ListSubTables(classId))
        existing << entry.RptId;
    if (const auto problem = CheckSubTable(classId, subNumber, name, existing, {}))
        throw ERptRefused(problem->message);
    if (countOf(QStringLiteral("SELECT COUNT(*) FROM RPTTEMPLATECLASS WHERE CLASSID = ?"), {classId}) == 0)
        throw ERptRefused(QStringLiteral("报表[%1]不存在！").arg(classId));
    const QString full = classId + subNumber;
    TLoggedAction action(m_db);
    if (countOf(QStringLiteral("SELECT COUNT(*) FROM RPTTEMPLATE WHERE RPTID = ?"), {full}) > 0)
        throw ERptRefused(QStringLiteral("已经存在此子表编号，请更换"));
    ExecSql(m_db, QStringLiteral("INSERT INTO RPTTEMPLATE (RPTID, VERSION, NAME, TYPE) VALUES (?, ?, ?, ?)"),
            {full, kVersion, name.trimmed(), classId});
    // New sub-tables start with TEMPTYPE '0' and fixed size and width defaults, titled with the
    // sub-table name.
    ExecSql(m_db,
            QStringLiteral("INSERT INTO RPTTEMPLATE_ATTRIBUTE (RPTID, VERSION, TEMPTYPE, TITLESIZE, CONTENTSIZE, "
                           "BINBIGSIZE, ZHUBIGSIZE, ZHUSMALLSIZE, SORTWIDTH, TITLE, SORTNAME, DATASOURCE) "
                           "VALUES (?, ?, '0', 16, 12, 250, 200, 60, 80, ?, '第表', ?)"),
            {full, kVersion, name.trimmed(), dataSource});
    action.note(DesignChangeEntry(QStringLiteral("RPTTEMPLATE"), QStringLiteral("子表"), QStringLiteral("添加记录"),
                                  full + QLatin1Char(' ') + name.trimmed()));
    action.commit();
}

// Both ids are full eight-digit RPTIDs. With equal ids only the name and data source change.
void TRptTemplateStore::RenumberSubTable(const QString& oldId, const QString& newId, const QString& name,
                                         int dataSource)
{
    if (oldId.size() != 8 || newId.size() != 8 || !allDigits(oldId) || !allDigits(newId))
        throw ERptRefused(QStringLiteral("子表编号必须为8位数字！"));
    TLoggedAction action(m_db);
    if (countOf(QStringLiteral("SELECT COUNT(*) FROM RPTTEMPLATE WHERE RPTID = ?"), {oldId}) == 0)
        throw ERptRefused(QStringLiteral("子表[%1]不存在！").arg(oldId));
    if (newId != oldId) {
        if (countOf(QStringLiteral("SELECT COUNT(*) FROM RPTTEMPLATE WHERE RPTID = ?"), {newId}) > 0)
            throw ERptRefused(QStringLiteral("已经存在此子表编号，请更换"));
        // Each UPDATE moves every version's rows of the old id; the TABLENAME entries also carry
        // other sub-tables' references along.
        for (const TKeyColumn& key : kRenumbered)
            ExecSql(m_db,
                    QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 = ?")
                        .arg(QLatin1String(key.table), QLatin1String(key.column)),
                    {newId, oldId});
        // "T" and the number, not inside a longer name or number.
        const QString pattern = QStringLiteral("(?<![A-Za-z0-9_])T%1(?![0-9])").arg(oldId);
        // Key columns move first, then expression text is rewritten. The WHERE uses the same
        // pattern, so only rows that mention the old id are touched. For example,
        // "T31000100+T310001001" becomes "T31000200+T310001001" when 31000100 is renamed to
        // 31000200.
        for (const TKeyColumn& key : kExpressions)
            ExecSql(m_db,
                    QStringLiteral("UPDATE %1 SET %2 = regexp_replace(%2, ?, ?, 'g') WHERE %2 ~ ?")
                        .arg(QLatin1String(key.table), QLatin1String(key.column)),
                    {pattern, QStringLiteral("T") + newId, pattern});
    }
    // newId is the current key by now, whether or not the id changed.
    ExecSql(m_db, QStringLiteral("UPDATE RPTTEMPLATE SET NAME = ? WHERE RPTID = ?"), {name.trimmed(), newId});
    ExecSql(m_db, QStringLiteral("UPDATE RPTTEMPLATE_ATTRIBUTE SET DATASOURCE = ? WHERE RPTID = ?"),
            {dataSource, newId});
    action.note(DesignChangeEntry(QStringLiteral("RPTTEMPLATE"), QStringLiteral("子表"), QStringLiteral("修改记录"),
                                  newId == oldId
                                      ? newId + QLatin1Char(' ') + name.trimmed()
                                      : oldId + QStringLiteral(" → ") + newId + QLatin1Char(' ') + name.trimmed()));
    action.commit();
}

// The refusal checks come before any deletion. References a sub-table makes to itself are
// excluded, since its own rows are deleted along with it.
void TRptTemplateStore::DeleteSubTable(const QString& rptId)
{
    TLoggedAction action(m_db);
    QStringList users;
    QSqlQuery q = ExecSql(m_db,
                          QStringLiteral("SELECT RPTID FROM RPTFORMULAELEMENT WHERE TABLENAME = ? AND RPTID <> ? "
                                         "UNION SELECT RPTID FROM RPTCHECKRULERELATETABLE WHERE TABLENAME = ? "
                                         "AND RPTID <> ? ORDER BY 1"),
                          {rptId, rptId, rptId, rptId});
    while (q.next())
        users << q.value(0).toString();
    if (!users.isEmpty())
        throw ERptRefused(QStringLiteral("子表：[%1] 被子表 %2 的公式或审核规则引用，不能删除！请先修改这些公式！")
                              .arg(rptId, users.join(QStringLiteral("、"))));
    if (countOf(QStringLiteral("SELECT COUNT(*) FROM RPTALLFETCHCONDELE WHERE RPTID = ?"), {rptId}) > 0)
        throw ERptRefused(
            QStringLiteral("子表：[%1] 被分析表模板的取数条件引用，不能删除！请先修改这些取数条件！").arg(rptId));
    // Measure bindings and report data are found through RPTMEASUREBIND and RPTREPORT. They must
    // go before kDeleted removes those parent rows, or these subqueries would match nothing.
    ExecSql(m_db,
            QStringLiteral(
                "DELETE FROM RPTBINDMEASURE WHERE BINDID IN (SELECT BINDID FROM RPTMEASUREBIND WHERE RPTID = ?)"),
            {rptId});
    ExecSql(
        m_db,
        QStringLiteral("DELETE FROM RPTREPORTDATA WHERE REPORTID IN (SELECT REPORTID FROM RPTREPORT WHERE TEMID = ?)"),
        {rptId});
    // Rows of every version of this RPTID are removed, in the order of kDeleted.
    for (const TKeyColumn& key : kDeleted)
        ExecSql(m_db,
                QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(QLatin1String(key.table), QLatin1String(key.column)),
                {rptId});
    action.note(
        DesignChangeEntry(QStringLiteral("RPTTEMPLATE"), QStringLiteral("子表"), QStringLiteral("删除记录"), rptId));
    action.commit();
}

// Design content of the kVersion row only.
QByteArray TRptTemplateStore::TemplateContent(const QString& rptId) const
{
    return QueryValue(m_db, QStringLiteral("SELECT CONTENT FROM RPTTEMPLATE WHERE RPTID = ? AND VERSION = ?"),
                      {rptId, kVersion})
        .toByteArray();
}

// The bytes are stored as given, for the kVersion row only.
void TRptTemplateStore::SetTemplateContent(const QString& rptId, const QByteArray& content)
{
    TLoggedAction action(m_db);
    ExecSql(m_db, QStringLiteral("UPDATE RPTTEMPLATE SET CONTENT = ? WHERE RPTID = ? AND VERSION = ?"),
            {content, rptId, kVersion});
    action.note(
        DesignChangeEntry(QStringLiteral("RPTTEMPLATE"), QStringLiteral("子表"), QStringLiteral("修改记录"), rptId));
    action.commit();
}

// Only RPTALLFETCH rows with FETCHTYPE '4' are analysis templates, ordered by SORTID and then
// CLASSID.
std::vector<std::pair<QString, QString>> TRptTemplateStore::ListAnalysisTemplates() const
{
    std::vector<std::pair<QString, QString>> list;
    QSqlQuery q = ExecSql(
        m_db,
        QStringLiteral("SELECT CLASSID, TMPNAME FROM RPTALLFETCH WHERE FETCHTYPE = '4' ORDER BY SORTID, CLASSID"));
    while (q.next())
        list.emplace_back(q.value(0).toString(), q.value(1).toString());
    return list;
}

// Unlike ListAnalysisTemplates, this has no FETCHTYPE filter; any RPTALLFETCH row with this
// CLASSID is read.
QByteArray TRptTemplateStore::AnalysisContent(const QString& classId) const
{
    return QueryValue(m_db, QStringLiteral("SELECT CONTENT FROM RPTALLFETCH WHERE CLASSID = ?"), {classId})
        .toByteArray();
}
