#include "client/records/OperationLog.h"

#include "client/records/EditedRecord.h"
#include "client/records/LogDisplay.h"
#include "client/records/PendingLogEntry.h"
#include "client/shell/DMComPty.h"
#include "client/shell/ErrorLog.h"
#include "client/shell/SystemInfo.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/DBField.h"
#include "client/structure/DBTable.h"
#include "client/structure/OpenStructure.h"
#include "common/database/SqlExec.h"

#include <QRegularExpression>

namespace {

bool logKept() { return !SystemInfo().isSingle(); }

QString tableCaption(const QString& set)
{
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
    if (field.toLower().contains(QLatin1String("lookup"))
        || field.compare(QLatin1String("ROW_ID"), Qt::CaseInsensitive) == 0)
        return false;
    if (!CurrentStructure)
        return true;
    const TDBField* f = CurrentStructure->FindField(set, field);
    if (f && f->Table && f->Table->Name.compare(set, Qt::CaseInsensitive) == 0)
        return !f->IsSystemManaged;
    return true;
}

QString bracket(const QString& caption, const QString& display)
{
    return QStringLiteral("[") + caption + QStringLiteral(":") + display + QStringLiteral("]");
}

void beginNote()
{
    TPendingLogEntry& p = PendingLogEntry();
    p.LogOldValue.clear();
    p.LogNewValue.clear();
    p.WrittenAsSuccess = false;
    p.NotedSinceError = true;
    p.LogTime = QDateTime::currentDateTime();
}

// Old and new values of one item by the record's state.
void noteItem(const QSqlDatabase& db, const IEditedRecord& record, const QString& set, const QString& field)
{
    TPendingLogEntry& p = PendingLogEntry();
    const QString caption = LogItemCaption(set, field);
    const QVariant cur = record.Value(field);
    const QString now = cur.isNull() ? QString() : cur.toString();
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

QString actionOf(TDataSetState state)
{
    switch (state) {
    case TDataSetState::dsEdit: return QStringLiteral("修改记录");
    case TDataSetState::dsInsert: return QStringLiteral("添加记录");
    default: return QStringLiteral("删除记录");
    }
}

QString timeText(const QDateTime& t) { return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")); }

// The set of a card field: the run of letters and digits just before the
// "." in front of the field's first occurrence in the card's statement.
QString cardSetOf(const QString& cardSql, const QString& field)
{
    const int at = cardSql.indexOf(field, 0, Qt::CaseInsensitive);
    if (at <= 0 || cardSql.at(at - 1) != QLatin1Char('.'))
        return QString();
    int start = at - 1;
    while (start > 0 && cardSql.at(start - 1).isLetterOrNumber())
        --start;
    return cardSql.mid(start, at - 1 - start).toUpper();
}

} // namespace

void NoteRecordChange(const QSqlDatabase& db, const IEditedRecord& record, const QString& business, const QString& set)
{
    if (!logKept())
        return;
    TPendingLogEntry& p = PendingLogEntry();
    beginNote();
    p.LogOperate = LogModuleOf(business);
    p.LogTarget =
        LogTargetOf(db, business,
                    record.Text(IsOrganizationBusiness(business) ? QStringLiteral("D0107") : QStringLiteral("A0000")));
    p.LogAction = actionOf(record.State());
    for (const QString& field : record.FieldNames())
        if (isLogged(set, field))
            noteItem(db, record, set, field);
    p.LogTable = set.toUpper();
    p.LogTableCaption = tableCaption(set);
}

void NoteCardChange(const QSqlDatabase& db, const IEditedRecord& record, const QString& business,
                    const QString& cardSql)
{
    if (!logKept())
        return;
    TPendingLogEntry& p = PendingLogEntry();
    const TDataSetState state = record.State();
    beginNote();
    p.LogTableCaption = QStringLiteral("登记表");
    p.LogTable = QStringLiteral("Card");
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
    if (state != TDataSetState::dsEdit && state != TDataSetState::dsInsert)
        return;
    p.LogAction = actionOf(state);
    for (const QString& field : record.FieldNames()) {
        const QString set = cardSetOf(cardSql, field);
        if (set.isEmpty() || !CurrentStructure)
            continue;
        const TDBField* f = CurrentStructure->FindField(set, field);
        if (!f || !f->Table || f->Table->Name.compare(set, Qt::CaseInsensitive) != 0 || f->IsSystemManaged
            || field.toLower().contains(QLatin1String("lookup")))
            continue;
        noteItem(db, record, set, field);
    }
}

void NoteUnitChange(const QSqlDatabase& db, const IRecordValues& oldValues,
                    const QList<QPair<QString, QVariant>>& parameters, int kind, const QString& orgCode)
{
    if (!logKept())
        return;
    const QString set = QStringLiteral("D16");
    TPendingLogEntry& p = PendingLogEntry();
    beginNote();
    for (const auto& [item, value] : parameters) {
        const QString caption = LogItemCaption(set, item);
        const QString now = value.isNull() ? QString() : value.toString();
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
    p.LogTarget = LogTargetOf(db, QStringLiteral("PARTYORG"), orgCode);
    p.LogTable = set;
    p.LogTableCaption = tableCaption(set);
}

void NoteDeleteAll(const QSqlDatabase& db, const QString& business, const QString& key)
{
    if (!logKept())
        return;
    TPendingLogEntry& p = PendingLogEntry();
    beginNote();
    p.LogAction = QStringLiteral("删除记录");
    p.LogTable = QStringLiteral("All");
    p.LogTableCaption = QStringLiteral("所有信息");
    p.LogOperate = LogModuleOf(business);
    p.LogTarget = LogTargetOf(db, business, key);
}

void NoteInformationExchange(const QString& action, const QString& target)
{
    if (!logKept())
        return;
    TPendingLogEntry& p = PendingLogEntry();
    beginNote();
    p.LogAction = action;
    p.LogTable = QStringLiteral("All");
    p.LogTableCaption = QStringLiteral("所有信息");
    p.LogOperate = QStringLiteral("信息交换");
    p.LogTarget = target;
}

void NoteOrgCodeChange(const QSqlDatabase& db, const QString& oldCode, const QString& newCode)
{
    if (!logKept())
        return;
    TPendingLogEntry& p = PendingLogEntry();
    beginNote();
    const QString set = QStringLiteral("D01");
    const QString caption = LogItemCaption(set, QStringLiteral("D0107"));
    p.LogAction = QStringLiteral("修改记录");
    p.LogTable = set;
    p.LogTableCaption = tableCaption(set);
    p.LogOperate = LogModuleOf(QStringLiteral("PARTYORG"));
    p.LogTarget = LogTargetOf(db, QStringLiteral("PARTYORG"), oldCode);
    p.LogOldValue = bracket(caption, oldCode);
    p.LogNewValue = bracket(caption, newCode);
}

void NoteMemberExit(const QSqlDatabase& db, int kind, const QString& personKey)
{
    if (!logKept())
        return;
    TPendingLogEntry& p = PendingLogEntry();
    beginNote();
    p.LogOperate = QStringLiteral("党员管理");
    p.LogTarget = LogTargetOf(db, QStringLiteral("PARTYMEMBER"), personKey);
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
}

namespace {

void noteBatch(const QString& business, const QString& set, const QString& action, const QString& target)
{
    TPendingLogEntry& p = PendingLogEntry();
    beginNote();
    p.LogAction = action;
    p.LogTarget = target;
    p.LogTable = set.toUpper();
    p.LogTableCaption = tableCaption(set);
    const QString b = business.toUpper();
    p.LogOperate = b == QLatin1String("PARTYORG") ? QStringLiteral("组织管理")
        : b == QLatin1String("PARTYMEMBER")       ? QStringLiteral("党员管理")
                                                  : QStringLiteral("申请人管理");
}

} // namespace

void NoteBatchModify(const QSqlDatabase&, const QString& business, const QString& set, const QString& countText)
{
    if (!logKept())
        return;
    noteBatch(business, set, QStringLiteral("批量修改"), QStringLiteral("被修改") + countText + QStringLiteral("记录"));
}

void NoteBatchAdd(const QSqlDatabase& db, const QString& business, const QString& set, int number)
{
    if (!logKept())
        return;
    noteBatch(business, set, QStringLiteral("批量增加"),
              QStringLiteral("增加了") + QString::number(number) + QStringLiteral("条记录"));
    PendingLogEntry().LogConnection = db;
}

void NoteStoredQuery(const QSqlDatabase& db, const QString& business, const QString& action, const QString& target)
{
    if (!logKept())
        return;
    noteBatch(business, QStringLiteral("SQL_BUILDER"), action, target);
    PendingLogEntry().LogConnection = db;
}

void NoteStatTableChange(const QSqlDatabase& db, const QString& kind, const QString& action, const QString& title)
{
    if (!logKept())
        return;
    noteBatch(kind, QStringLiteral("STATRECORD"), action, title);
    PendingLogEntry().LogTableCaption = QStringLiteral("统计表");
    PendingLogEntry().LogConnection = db;
}

void NoteDesignChange(const QSqlDatabase& db, const QString& set, const QString& caption, const QString& action,
                      const QString& target)
{
    if (!logKept())
        return;
    TPendingLogEntry& p = PendingLogEntry();
    beginNote();
    p.LogAction = action;
    p.LogTarget = target;
    p.LogTable = set.toUpper();
    p.LogTableCaption = caption;
    p.LogOperate = QStringLiteral("报表设计");
    p.LogConnection = db;
}

void NoteAdministration(const QSqlDatabase& db, const QString& action, const QString& target)
{
    if (!logKept())
        return;
    TPendingLogEntry& p = PendingLogEntry();
    beginNote();
    p.LogOperate = QStringLiteral("系统维护");
    p.LogAction = action;
    p.LogTarget = target;
    p.LogTable = QStringLiteral("All");
    p.LogTableCaption = QStringLiteral("所有信息");
    p.LogConnection = db;
}

void NoteBatchValue(const QString& item, const QString& value)
{
    if (!logKept())
        return;
    TPendingLogEntry& p = PendingLogEntry();
    if (!CurrentStructure)
        return;
    const TDBField* f = CurrentStructure->FindField(p.LogTable, item);
    if (!f || !f->Table || f->Table->Name.compare(p.LogTable, Qt::CaseInsensitive) != 0)
        return;
    const QString display = DisplayValue(p.LogConnection, p.LogTable, item, value);
    if (!display.isEmpty())
        p.LogNewValue += bracket(f->Caption, display);
}

void WriteLogEntry(const QSqlDatabase& db, bool isError)
{
    if (!logKept())
        return;
    TPendingLogEntry& p = PendingLogEntry();
    if (db.isValid())
        p.LogConnection = db;
    if (p.LogOperate.isEmpty())
        return;
    if (!isError && p.WrittenAsSuccess)
        return;
    QSqlDatabase target = p.LogConnection.isValid()
        ? p.LogConnection
        : QSqlDatabase::database(QLatin1String(TDMComPty::kConParty), false);
    p.LogUser = SystemInfo().CurrentUser.UserLog;
    if (isError) {
        p.LogStatus = 1;
    } else {
        p.LogStatus = 0;
        p.LogErrorInfo.clear();
    }
    InsertLogRow(target, p);
    if (isError)
        p.NotedSinceError = false;
    else
        p.WrittenAsSuccess = true;
}

void LogError(const QString& errorText)
{
    TPendingLogEntry& p = PendingLogEntry();
    p.LogErrorInfo = errorText;
    if (p.LogStatus == 1 && !p.NotedSinceError) {
        p.LogOperate.clear();
        p.LogAction.clear();
        p.LogTarget.clear();
        p.LogTable.clear();
        p.LogTableCaption.clear();
        p.LogOldValue.clear();
        p.LogNewValue.clear();
    } else {
        p.LogErrorInfo +=
            QStringLiteral("\r\n") + QStringLiteral("(日志信息时间：") + timeText(p.LogTime) + QStringLiteral(")");
    }
    p.LogTime = QDateTime::currentDateTime();
    WriteLogEntry(QSqlDatabase::database(QLatin1String(TDMComPty::kConParty), false), true);
}

void InstallOperationLog()
{
    SetErrorLogWriter([](const QString& text) { LogError(text); });
}
