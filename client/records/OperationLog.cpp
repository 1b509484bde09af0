/*
 * Builds operation-log entries for the client's kinds of action and keeps the last noted action
 * for error logging. Every public builder first checks logKept() and returns a default entry in a
 * stand-alone installation. That entry has an empty module, so TLoggedAction and
 * RememberNotedAction treat it as nothing to write. Entries take their time from newEntry() and
 * their module, target and set from the business and the structure. Item changes are concatenated
 * "[caption:value]" pieces in LogOldValue and LogNewValue. RememberNotedAction fills a
 * process-wide slot that LogError consumes once, and InstallOperationLog routes the application's
 * error writer to LogError.
 */
#include "client/records/OperationLog.h"

#include "client/records/EditedRecord.h"
#include "client/records/LogDisplay.h"
#include "client/shell/DMComPty.h"
#include "client/shell/ErrorLog.h"
#include "client/shell/SystemInfo.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/DBField.h"
#include "client/structure/DBTable.h"
#include "client/structure/OpenStructure.h"
#include "common/database/SqlExec.h"

#include <QRegularExpression>

#include <optional>

namespace {

// The log is kept only when SystemInfo does not report a single installation, and every public
// builder tests this first.
bool logKept() { return !SystemInfo().isSingle(); }

QString tableCaption(const QString& set)
{
    // When no structure is loaded, or the set is unknown, the caption is left empty rather than
    // failing.
    if (!CurrentStructure)
        return QString();
    const TDBTable* t = CurrentStructure->FindTable(set);
    return t ? t->Caption : QString();
}

// The item as the log treats it: skipped when the field is a display helper
// ("lookup" in its name) or a system-managed item; a field that is no item
// of the set is logged under its own name.
bool isLogged(const QString& set, const QString& field)
{
    // This test comes first and does not need the structure: a name containing "lookup" in any
    // letter case, or the ROW_ID column, is never logged, even for an unknown set.
    if (field.toLower().contains(QLatin1String("lookup"))
        || field.compare(QLatin1String("ROW_ID"), Qt::CaseInsensitive) == 0)
        return false;
    if (!CurrentStructure)
        return true;
    const TDBField* f = CurrentStructure->FindField(set, field);
    // Only a field that the structure places in this same set can be excluded as system-managed. A
    // field found under another set, or not found at all, still counts as logged.
    if (f && f->Table && f->Table->Name.compare(set, Qt::CaseInsensitive) == 0)
        return !f->IsSystemManaged;
    return true;
}

QString bracket(const QString& caption, const QString& display)
{
    // bracket("性别", "男") gives "[性别:男]". Pieces are appended without separators, so two changes
    // read like "[a:1][b:2]".
    return QStringLiteral("[") + caption + QStringLiteral(":") + display + QStringLiteral("]");
}

TLogEntry newEntry()
{
    TLogEntry e;
    // Stamps the moment the entry is built, that is, when the action is noted. LogError later
    // moves this time into its text and restamps the entry.
    e.LogTime = QDateTime::currentDateTime();
    return e;
}

// Old and new values of one item by the record's state.
void noteItem(TLogEntry& p, const QSqlDatabase& db, const IEditedRecord& record, const QString& set,
              const QString& field)
{
    const QString caption = LogItemCaption(set, field);
    const QVariant cur = record.Value(field);
    const QString now = cur.isNull() ? QString() : cur.toString();
    // Edit records both sides only when the raw texts differ, and compares them before
    // DisplayValue maps them. Insert records a non-empty new value only. Any other state (delete)
    // puts the current value on the old side. A null value counts as empty text.
    switch (record.State()) {
    case TDataSetState::dsEdit: {
        const QVariant old = record.OldValue(field);
        const QString before = old.isNull() ? QString() : old.toString();
        if (before != now) {
            p.LogOldValue += bracket(caption, DisplayValue(db, set, field, before));
            p.LogNewValue += bracket(caption, DisplayValue(db, set, field, now));
        }
        break;
    }
    case TDataSetState::dsInsert:
        if (!now.isEmpty())
            p.LogNewValue += bracket(caption, DisplayValue(db, set, field, now));
        break;
    default:
        if (!now.isEmpty())
            p.LogOldValue += bracket(caption, DisplayValue(db, set, field, now));
        break;
    }
}

// Any state other than edit or insert maps to delete, matching noteItem's default branch.
QString actionOf(TDataSetState state)
{
    switch (state) {
    case TDataSetState::dsEdit: return QStringLiteral("修改记录");
    case TDataSetState::dsInsert: return QStringLiteral("添加记录");
    default: return QStringLiteral("删除记录");
    }
}

// Millisecond-precision text, used in error entries to record when the failed action was noted.
QString timeText(const QDateTime& t) { return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")); }

// The set of a card field: the run of letters and digits just before the
// "." in front of the field's first occurrence in the card's statement.
QString cardSetOf(const QString& cardSql, const QString& field)
{
    // For cardSql "SELECT A01.A0101 FROM A01" and field "a0101", at is 11 and the character before
    // it is '.'. start then walks back from 10 to 7 over "A01", and mid(7, 3) returns "A01".
    const int at = cardSql.indexOf(field, 0, Qt::CaseInsensitive);
    // Not found (-1), found at position 0, or a first occurrence without a preceding '.' all give
    // an empty set, and callers then skip the field. Only the first occurrence is examined.
    if (at <= 0 || cardSql.at(at - 1) != QLatin1Char('.'))
        return QString();
    int start = at - 1;
    while (start > 0 && cardSql.at(start - 1).isLetterOrNumber())
        --start;
    return cardSql.mid(start, at - 1 - start).toUpper();
}

} // namespace

TLogEntry RecordChangeEntry(const QSqlDatabase& db, const IEditedRecord& record, const QString& business,
                            const QString& set)
{
    if (!logKept())
        return {};
    TLogEntry p = newEntry();
    p.LogOperate = LogModuleOf(business);
    // The target is looked up by the organization code D0107 for organization businesses and by
    // the person key A0000 for any other business.
    p.LogTarget =
        LogTargetOf(db, business,
                    record.Text(IsOrganizationBusiness(business) ? QStringLiteral("D0107") : QStringLiteral("A0000")));
    p.LogAction = actionOf(record.State());
    // Fields are visited in the record's field order, so the bracket pieces follow that order.
    for (const QString& field : record.FieldNames())
        if (isLogged(set, field))
            noteItem(p, db, record, set, field);
    p.LogTable = set.toUpper();
    p.LogTableCaption = tableCaption(set);
    return p;
}

TLogEntry CardChangeEntry(const QSqlDatabase& db, const IEditedRecord& record, const QString& business,
                          const QString& cardSql)
{
    if (!logKept())
        return {};
    const TDataSetState state = record.State();
    TLogEntry p = newEntry();
    p.LogTableCaption = QStringLiteral("登记表");
    p.LogTable = QStringLiteral("Card");
    // Module and target are built here from the record's own texts rather than through LogModuleOf
    // and LogTargetOf. An organization is written as name(code), anything else as (A0160)A0101.
    // PARTYMEMBER selects the member module and every other business the applicant module.
    if (IsOrganizationBusiness(business)) {
        p.LogOperate = QStringLiteral("组织管理");
        p.LogTarget = record.Text(QStringLiteral("D0101")) + QStringLiteral("(") + record.Text(QStringLiteral("D0107"))
            + QStringLiteral(")");
    } else {
        p.LogOperate = business.compare(QLatin1String("PARTYMEMBER"), Qt::CaseInsensitive) == 0
            ? QStringLiteral("党员管理")
            : QStringLiteral("申请人管理");
        p.LogTarget = QStringLiteral("(") + record.Text(QStringLiteral("A0160")) + QStringLiteral(")")
            + record.Text(QStringLiteral("A0101"));
    }
    // For states other than edit and insert, the entry is returned with module, target and set but
    // with no action and no item values.
    if (state != TDataSetState::dsEdit && state != TDataSetState::dsInsert)
        return p;
    p.LogAction = actionOf(state);
    for (const QString& field : record.FieldNames()) {
        const QString set = cardSetOf(cardSql, field);
        // Unlike isLogged, this skips a field whose set cannot be read from the statement, a field
        // the structure does not place in that set, and any system-managed or lookup field.
        if (set.isEmpty() || !CurrentStructure)
            continue;
        const TDBField* f = CurrentStructure->FindField(set, field);
        if (!f || !f->Table || f->Table->Name.compare(set, Qt::CaseInsensitive) != 0 || f->IsSystemManaged
            || field.toLower().contains(QLatin1String("lookup")))
            continue;
        noteItem(p, db, record, set, field);
    }
    return p;
}

TLogEntry UnitChangeEntry(const QSqlDatabase& db, const IRecordValues& oldValues,
                          const QList<QPair<QString, QVariant>>& parameters, int kind, const QString& orgCode)
{
    if (!logKept())
        return {};
    const QString set = QStringLiteral("D16");
    TLogEntry p = newEntry();
    for (const auto& [item, value] : parameters) {
        const QString caption = LogItemCaption(set, item);
        const QString now = value.isNull() ? QString() : value.toString();
        // Kind 1 records non-empty new values, and kind 2 records pairs only for items whose text
        // changed. Any other kind records no values, yet still gets the "修改记录" action below.
        if (kind == 1) {
            if (!now.isEmpty())
                p.LogNewValue += bracket(caption, DisplayValue(db, set, item, now));
        } else if (kind == 2) {
            const QString before = oldValues.Text(item);
            if (before != now) {
                p.LogOldValue += bracket(caption, DisplayValue(db, set, item, before));
                p.LogNewValue += bracket(caption, DisplayValue(db, set, item, now));
            }
        }
    }
    p.LogAction = kind == 1 ? QStringLiteral("添加记录") : QStringLiteral("修改记录");
    p.LogOperate = QStringLiteral("组织管理");
    // The target is resolved under the organization business by the organization's code, not by
    // the unit.
    p.LogTarget = LogTargetOf(db, QStringLiteral("PARTYORG"), orgCode);
    p.LogTable = set;
    p.LogTableCaption = tableCaption(set);
    return p;
}

TLogEntry DeleteAllEntry(const QSqlDatabase& db, const QString& business, const QString& key)
{
    if (!logKept())
        return {};
    TLogEntry p = newEntry();
    p.LogAction = QStringLiteral("删除记录");
    // Set "All" stands for every set of the record, and no item values are recorded.
    p.LogTable = QStringLiteral("All");
    p.LogTableCaption = QStringLiteral("所有信息");
    p.LogOperate = LogModuleOf(business);
    p.LogTarget = LogTargetOf(db, business, key);
    return p;
}

TLogEntry InformationExchangeEntry(const QString& action, const QString& target)
{
    if (!logKept())
        return {};
    TLogEntry p = newEntry();
    p.LogAction = action;
    p.LogTable = QStringLiteral("All");
    p.LogTableCaption = QStringLiteral("所有信息");
    p.LogOperate = QStringLiteral("信息交换");
    p.LogTarget = target;
    return p;
}

TLogEntry OrgCodeChangeEntry(const QSqlDatabase& db, const QString& oldCode, const QString& newCode)
{
    if (!logKept())
        return {};
    TLogEntry p = newEntry();
    const QString set = QStringLiteral("D01");
    // The caption is that of item D0107. The old and new codes are stored raw, without
    // DisplayValue mapping.
    const QString caption = LogItemCaption(set, QStringLiteral("D0107"));
    p.LogAction = QStringLiteral("修改记录");
    p.LogTable = set;
    p.LogTableCaption = tableCaption(set);
    p.LogOperate = LogModuleOf(QStringLiteral("PARTYORG"));
    // The target is resolved by the old code, which is why this entry has to be built before the
    // code is changed.
    p.LogTarget = LogTargetOf(db, QStringLiteral("PARTYORG"), oldCode);
    p.LogOldValue = bracket(caption, oldCode);
    p.LogNewValue = bracket(caption, newCode);
    return p;
}

TLogEntry MemberExitEntry(const QSqlDatabase& db, int kind, const QString& personKey)
{
    if (!logKept())
        return {};
    TLogEntry p = newEntry();
    p.LogOperate = QStringLiteral("党员管理");
    p.LogTarget = LogTargetOf(db, QStringLiteral("PARTYMEMBER"), personKey);
    // Only 0 and 1 are matched; every other value, not just 2, is logged as stopping membership.
    switch (kind) {
    case 0:
        p.LogAction = QStringLiteral("出党操作");
        p.LogTable = QStringLiteral("A14/C02/C03");
        p.LogTableCaption = QStringLiteral("与出党相关表：奖惩信息、党籍信息、组织关系信息");
        break;
    case 1:
        p.LogAction = QStringLiteral("死亡操作");
        p.LogTable = QStringLiteral("C02/C03");
        p.LogTableCaption = QStringLiteral("与死亡相关表：党籍信息、组织关系信息");
        break;
    default:
        p.LogAction = QStringLiteral("停止党籍操作");
        p.LogTable = QStringLiteral("C02/C03");
        p.LogTableCaption = QStringLiteral("与停止党籍相关表：党籍信息、组织关系信息");
        break;
    }
    return p;
}

namespace {

TLogEntry batchEntry(const QString& business, const QString& set, const QString& action, const QString& target)
{
    TLogEntry p = newEntry();
    p.LogAction = action;
    p.LogTarget = target;
    p.LogTable = set.toUpper();
    p.LogTableCaption = tableCaption(set);
    const QString b = business.toUpper();
    // The business is compared in upper case. PARTYORG and PARTYMEMBER pick their modules; any
    // other value, including an empty one, falls to the applicant module.
    p.LogOperate = b == QLatin1String("PARTYORG") ? QStringLiteral("组织管理")
        : b == QLatin1String("PARTYMEMBER")       ? QStringLiteral("党员管理")
                                                  : QStringLiteral("申请人管理");
    return p;
}

// The action noted last and its connection, until an error entry is
// written for it.
struct TNotedAction {
    TLogEntry Entry;
    QSqlDatabase Db;
};

std::optional<TNotedAction>& notedAction()
{
    // A function-local static: it is created on first use, starts empty and is shared by every
    // caller in the process.
    static std::optional<TNotedAction> noted;
    return noted;
}

} // namespace

TLogEntry BatchModifyEntry(const QString& business, const QString& set, const QString& countText)
{
    if (!logKept())
        return {};
    // countText is inserted verbatim, so the caller supplies the count already formatted.
    return batchEntry(business, set, QStringLiteral("批量修改"),
                      QStringLiteral("被修改") + countText + QStringLiteral("记录"));
}

TLogEntry BatchAddEntry(const QString& business, const QString& set, int number)
{
    if (!logKept())
        return {};
    return batchEntry(business, set, QStringLiteral("批量增加"),
                      QStringLiteral("增加了") + QString::number(number) + QStringLiteral("条记录"));
}

TLogEntry StoredQueryEntry(const QString& business, const QString& action, const QString& target)
{
    if (!logKept())
        return {};
    // Stored queries are logged against the SQL_BUILDER set, whose caption is looked up like any
    // other set's.
    return batchEntry(business, QStringLiteral("SQL_BUILDER"), action, target);
}

TLogEntry StatTableChangeEntry(const QString& kind, const QString& action, const QString& title)
{
    if (!logKept())
        return {};
    // The kind is passed as the business, so only PARTYORG and PARTYMEMBER kinds get those
    // modules. The structure caption is then overwritten with the fixed one.
    TLogEntry p = batchEntry(kind, QStringLiteral("STATRECORD"), action, title);
    p.LogTableCaption = QStringLiteral("统计表");
    return p;
}

TLogEntry DesignChangeEntry(const QString& set, const QString& caption, const QString& action, const QString& target)
{
    if (!logKept())
        return {};
    TLogEntry p = newEntry();
    p.LogAction = action;
    p.LogTarget = target;
    p.LogTable = set.toUpper();
    // The caption comes from the caller and is not looked up in the structure.
    p.LogTableCaption = caption;
    p.LogOperate = QStringLiteral("报表设计");
    return p;
}

TLogEntry AdministrationEntry(const QString& action, const QString& target)
{
    if (!logKept())
        return {};
    TLogEntry p = newEntry();
    p.LogOperate = QStringLiteral("系统维护");
    p.LogAction = action;
    p.LogTarget = target;
    p.LogTable = QStringLiteral("All");
    p.LogTableCaption = QStringLiteral("所有信息");
    return p;
}

void AddBatchValue(TLogEntry& p, const QSqlDatabase& db, const QString& item, const QString& value)
{
    // This needs the loaded structure. The item must belong to the entry's LogTable, so the entry
    // must already carry its set before values are added.
    if (!logKept() || !CurrentStructure)
        return;
    const TDBField* f = CurrentStructure->FindField(p.LogTable, item);
    if (!f || !f->Table || f->Table->Name.compare(p.LogTable, Qt::CaseInsensitive) != 0)
        return;
    // The piece uses the field's own Caption rather than LogItemCaption. An empty display value
    // adds nothing, so blank batch values leave no trace.
    const QString display = DisplayValue(db, p.LogTable, item, value);
    if (!display.isEmpty())
        p.LogNewValue += bracket(f->Caption, display);
}

bool OperationLogKept() { return logKept(); }

void RememberNotedAction(const TLogEntry& entry, const QSqlDatabase& db)
{
    // An entry with an empty module leaves the earlier noted action in place instead of clearing
    // it.
    if (!entry.LogOperate.isEmpty())
        notedAction() = TNotedAction{entry, db};
}

void ForgetNotedAction() { notedAction().reset(); }

void LogError(const QString& errorText)
{
    std::optional<TNotedAction>& noted = notedAction();
    // Nothing is written when no action is noted. An error without a preceding note, or a second
    // error after one has been written, is therefore dropped.
    if (!logKept() || !noted)
        return;
    TLogEntry e = noted->Entry;
    // The noted time moves into the error text after a CRLF, and LogTime becomes the time of the
    // failure.
    e.LogErrorInfo = errorText + QStringLiteral("\r\n") + QStringLiteral("(日志信息时间：") + timeText(e.LogTime)
        + QStringLiteral(")");
    e.LogTime = QDateTime::currentDateTime();
    e.LogUser = SystemInfo().CurrentUser.UserLog;
    e.LogStatus = 1;
    // The named party connection is preferred when it has been added; passing false only looks it
    // up without opening it. Otherwise the noted action's own connection is used.
    const QSqlDatabase party = QSqlDatabase::database(QLatin1String(TDMComPty::kConParty), false);
    InsertLogRow(party.isValid() ? party : noted->Db, e);
    // Cleared after the write, so each noted action yields at most one error entry.
    noted.reset();
}

void InstallOperationLog()
{
    // After this call, every text given to the error-log writer goes through LogError and its
    // noted-action check.
    SetErrorLogWriter([](const QString& text) { LogError(text); });
}
