/*
 * Reads and changes the measure tree in T_MANAGER_MEASURE and checks measure conditions against
 * PostgreSQL. Each change opens a TLoggedAction, loads the affected row through requireRow and
 * refuses with ERptRefused on the set and measure rules. It then writes, notes a design-change
 * entry and commits. ValidateCondition builds the statement on a clone of the builder and wraps it
 * so that no row comes back. It then prepares and runs it through libpq, on the Qt connection's
 * own PGconn, inside a read-only transaction that is rolled back.
 */
#include "client/report/templates/Measures.h"

#include "client/query/SQLBuilder.h"
#include "client/query/SQLDBManager.h"
#include "client/records/LoggedAction.h"
#include "client/records/OperationLog.h"
#include "common/database/SqlExec.h"

#include <QSqlDriver>
#include <QSqlQuery>

#include <libpq-fe.h>
#include <memory>

namespace {

const QString kRoot = QString::fromLatin1(MeasureRootId);
const QString kFlag = QString::fromLatin1(MeasureModelFlag);

// Reads the columns in the order of kColumns, so the two lists must stay aligned. Both flags are
// true only for "1".
TMeasureRow rowFrom(const QSqlQuery& q)
{
    TMeasureRow row;
    row.Id = q.value(0).toString();
    row.Name = q.value(1).toString();
    row.ParentId = q.value(2).toString();
    row.Remarks = q.value(3).toString();
    row.IsCategory = q.value(4).toString() == QLatin1String("1");
    row.SortId = q.value(5).toInt();
    row.IsStatistic = q.value(6).toString() == QLatin1String("1");
    row.Condition = q.value(7).toString();
    row.Description = q.value(8).toString();
    row.FromTable = q.value(9).toString();
    row.MainTable = q.value(10).toString();
    return row;
}

const QString kColumns = QStringLiteral("MEASUREID, MEASURENAME, PARENTID, REMARKS, ISCATEGORY, SORTID, ISSTATISTIC, "
                                        "CONDITION, DESCRIPTION, FROMTABLE, MAINTABLE");

PGconn* pgHandle(const QSqlDatabase& db)
{
    // The handle of Qt's PostgreSQL driver is a PGconn pointer, and its type name is accepted
    // under either spelling. Any other driver, or a closed connection, is refused.
    const QVariant handle = db.isOpen() ? db.driver()->handle() : QVariant();
    const char* type = handle.isValid() ? handle.typeName() : "";
    if (qstrcmp(type, "pg_conn*") != 0 && qstrcmp(type, "PGconn*") != 0)
        throw EDatabaseError(QStringLiteral("指标条件只能在 PostgreSQL 连接上验证。"));
    PGconn* conn = *static_cast<PGconn* const*>(handle.constData());
    if (!conn)
        throw EDatabaseError(QStringLiteral("数据库连接未打开。"), QStringLiteral("08003"));
    return conn;
}

QString resultError(PGconn* conn, PGresult* res)
{
    // Prefers the result's primary message. With no result, or no such field, it falls back to the
    // connection's last error, trimmed.
    QString message = res ? QString::fromUtf8(PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY)) : QString();
    if (message.isEmpty())
        message = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    return message;
}

using TResult = std::unique_ptr<PGresult, decltype(&PQclear)>;

// A read-only transaction on the connection that is always rolled back.
class TReadOnlyTrial {
public:
    explicit TReadOnlyTrial(PGconn* conn) : m_conn(conn)
    {
        // BEGIN is sent straight on the connection, not through Qt. The destructor always rolls
        // back, so whatever the trial statement does is undone, even when it throws.
        TResult res(PQexec(m_conn, "BEGIN TRANSACTION READ ONLY"), &PQclear);
        if (!res || PQresultStatus(res.get()) != PGRES_COMMAND_OK)
            throw EDatabaseError(resultError(m_conn, res.get()));
    }
    ~TReadOnlyTrial() { TResult(PQexec(m_conn, "ROLLBACK"), &PQclear); }
    TReadOnlyTrial(const TReadOnlyTrial&) = delete;
    TReadOnlyTrial& operator=(const TReadOnlyTrial&) = delete;

private:
    PGconn* m_conn;
};

QString keyItemOf(const QString& mainTable)
{
    // The key item counted for a main table: D0107 for D01, A0000 for every other table.
    return mainTable == QLatin1String("D01") ? QStringLiteral("D0107") : QStringLiteral("A0000");
}

} // namespace

std::vector<TMeasureRow> TMeasureStore::LoadTree(bool fixed) const
{
    std::vector<TMeasureRow> rows;
    // The root row is always included. The second bound value is compared with the fixed test, so
    // true gives the rows with ISSTATISTIC "1" and false gives all others, including null ones.
    QSqlQuery q = ExecSql(m_db,
                          QStringLiteral("SELECT %1 FROM T_MANAGER_MEASURE WHERE MEASUREID = ? OR "
                                         "(COALESCE(ISSTATISTIC, '0') = '1') = ? ORDER BY SORTID, MEASUREID")
                              .arg(kColumns),
                          {kRoot, fixed});
    while (q.next())
        rows.push_back(rowFrom(q));
    return rows;
}

TMeasureRow TMeasureStore::Load(const QString& id) const { return requireRow(id); }

TMeasureRow TMeasureStore::requireRow(const QString& id) const
{
    QSqlQuery q =
        ExecSql(m_db, QStringLiteral("SELECT %1 FROM T_MANAGER_MEASURE WHERE MEASUREID = ?").arg(kColumns), {id});
    // Every lookup goes through here, so an unknown id is refused with the id in the text rather
    // than returning an empty row.
    if (!q.next())
        throw ERptRefused(QStringLiteral("指标[%1]不存在！").arg(id));
    return rowFrom(q);
}

QString TMeasureStore::AddSet(const QString& parentId, const QString& name, const QString& remarks)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        throw ERptRefused(QStringLiteral("指标集名称不能为空，请输入，保存失败！"));
    TLoggedAction action(m_db);
    // The parent is checked inside the action: it must be a set and not a fixed one. The name must
    // be unused across all measures and sets.
    const TMeasureRow parent = requireRow(parentId);
    if (!parent.IsCategory)
        throw ERptRefused(parent.Name + QStringLiteral("为指标！"));
    if (parent.IsStatistic)
        throw ERptRefused(QStringLiteral("固定指标不能修改！"));
    if (QueryValue(m_db, QStringLiteral("SELECT COUNT(*) AS Num FROM T_MANAGER_MEASURE WHERE MEASURENAME = ?"),
                   {trimmed})
            .toInt()
        > 0)
        throw ERptRefused(QStringLiteral("指标集名称：%1已经存在！不能重复！请检查！").arg(trimmed));
    // The id comes from the sequence. SORTID is one more than the highest in the whole table, so a
    // new set sorts last, or gets 1 in an empty table.
    const QString id = QueryValue(m_db, QStringLiteral("SELECT nextval('T_MANAGER_MEASURE_ID')")).toString();
    ExecSql(m_db,
            QStringLiteral("INSERT INTO T_MANAGER_MEASURE (MEASUREID, MEASURENAME, PARENTID, REMARKS, ISCATEGORY, "
                           "SORTID, ISSTATISTIC) SELECT ?, ?, ?, ?, '1', COALESCE(MAX(SORTID), 0) + 1, '0' "
                           "FROM T_MANAGER_MEASURE"),
            {id, trimmed, parentId, TextValue(remarks.trimmed())});
    action.note(DesignChangeEntry(QStringLiteral("T_MANAGER_MEASURE"), QStringLiteral("指标集"),
                                  QStringLiteral("添加记录"), name.trimmed()));
    action.commit();
    return id;
}

void TMeasureStore::RenameSet(const QString& id, const QString& name, const QString& remarks)
{
    // The root is refused before any database work. The name check excludes the row itself, so
    // keeping the same name passes.
    if (id == kRoot)
        throw ERptRefused(QStringLiteral("请选择要修改的指标集！注：根结点[统计指标]不能修改！"));
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        throw ERptRefused(QStringLiteral("指标集名称不能为空，请输入，保存失败！"));
    TLoggedAction action(m_db);
    const TMeasureRow row = requireRow(id);
    if (!row.IsCategory)
        throw ERptRefused(row.Name + QStringLiteral("为指标！"));
    if (row.IsStatistic)
        throw ERptRefused(QStringLiteral("固定指标不能修改！"));
    if (QueryValue(
            m_db,
            QStringLiteral("SELECT COUNT(*) AS Num FROM T_MANAGER_MEASURE WHERE MEASURENAME = ? AND MEASUREID <> ?"),
            {trimmed, id})
            .toInt()
        > 0)
        throw ERptRefused(QStringLiteral("指标集名称：%1已经存在！不能重复！请检查！").arg(trimmed));
    ExecSql(m_db, QStringLiteral("UPDATE T_MANAGER_MEASURE SET MEASURENAME = ?, REMARKS = ? WHERE MEASUREID = ?"),
            {trimmed, TextValue(remarks.trimmed()), id});
    action.note(DesignChangeEntry(QStringLiteral("T_MANAGER_MEASURE"), QStringLiteral("指标集"),
                                  QStringLiteral("修改记录"), name.trimmed()));
    action.commit();
}

void TMeasureStore::DeleteSet(const QString& id)
{
    TLoggedAction action(m_db);
    const TMeasureRow row = requireRow(id);
    // Deleting needs a non-root, non-fixed set with nothing below it. Sets below are refused first
    // with their own message, then any remaining child.
    if (id == kRoot)
        throw ERptRefused(QStringLiteral("根指标集[%1]不能删除！").arg(row.Name));
    if (!row.IsCategory)
        throw ERptRefused(row.Name + QStringLiteral("为指标！"));
    if (row.IsStatistic)
        throw ERptRefused(QStringLiteral("固定指标不能修改！"));
    if (QueryHasRows(m_db, QStringLiteral("SELECT 1 FROM T_MANAGER_MEASURE WHERE PARENTID = ? AND ISCATEGORY = '1'"),
                     {id}))
        throw ERptRefused(QStringLiteral("指标集：[%1] 的有下级指标集！请先删除其下级指标集！").arg(row.Name));
    if (QueryHasRows(m_db, QStringLiteral("SELECT 1 FROM T_MANAGER_MEASURE WHERE PARENTID = ?"), {id}))
        throw ERptRefused(QStringLiteral("下有指标!不能删除!请先删除其下级指标！"));
    ExecSql(m_db, QStringLiteral("DELETE FROM T_MANAGER_MEASURE WHERE MEASUREID = ? OR PARENTID = ?"), {id, id});
    action.note(DesignChangeEntry(QStringLiteral("T_MANAGER_MEASURE"), QStringLiteral("指标集"),
                                  QStringLiteral("删除记录"), row.Name));
    action.commit();
}

void TMeasureStore::CheckCanHoldMeasures(const QString& setId) const
{
    const TMeasureRow row = requireRow(setId);
    if (!row.IsCategory)
        throw ERptRefused(row.Name + QStringLiteral("为指标！"));
    if (row.IsStatistic)
        throw ERptRefused(QStringLiteral("固定指标不能修改！"));
    // A set can hold measures only when it is a user set, not the root, and has no sets below it;
    // measures already below it do not matter.
    if (setId == kRoot
        || QueryHasRows(m_db, QStringLiteral("SELECT 1 FROM T_MANAGER_MEASURE WHERE PARENTID = ? AND ISCATEGORY = '1'"),
                        {setId}))
        throw ERptRefused(
            QStringLiteral("指标集：%1不是未级节点！不能新建子指标！请选择未级指标集来新建指标！").arg(row.Name));
}

TConditionList TMeasureStore::LoadConditions(const QString& measureId) const
{
    return TSQLDBManager(m_db, m_structure).LoadConditions(measureId, kFlag);
}

QString TMeasureStore::SaveMeasure(TSQLBuilder& builder, const QString& id, const QString& parentId,
                                   const QString& name, const QString& remarks)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        throw ERptRefused(QStringLiteral("指标名称不能为空，请输入！"));
    // Validation runs before the action opens because ValidateCondition refuses inside a
    // transaction. A builder without conditions is stored without a check.
    if (builder.ConditionCount() > 0)
        ValidateCondition(builder);
    TLoggedAction action(m_db);
    // A new measure needs a parent that can hold measures. An existing id must be a user measure,
    // not a set or a fixed measure.
    if (id.isEmpty())
        CheckCanHoldMeasures(parentId);
    else if (const TMeasureRow row = requireRow(id); row.IsCategory || row.IsStatistic)
        throw ERptRefused(row.IsStatistic ? QStringLiteral("固定指标不能修改！")
                                          : row.Name + QStringLiteral("为指标集！"));
    const QString measureId =
        id.isEmpty() ? QueryValue(m_db, QStringLiteral("SELECT nextval('T_MANAGER_MEASURE_ID')")).toString() : id;
    TConditionList conditions;
    // Condition order numbers are rewritten as 0, 1, 2 in the builder's order before the rows are
    // stored, which changes the caller's builder.
    for (int i = 0; i < builder.ConditionCount(); ++i) {
        builder.GetCondition(i)->OrderNum = i;
        conditions.push_back(builder.SharedCondition(i));
    }
    // CONDITION is the WHERE text of the latest generation.
    builder.BuildSQL(false, true, true);
    TSQLDBManager manager(m_db, m_structure);
    const TMeasureNode node{measureId, trimmed, parentId, remarks.trimmed()};
    if (id.isEmpty())
        manager.InsertMeasure(builder, node);
    else
        manager.UpdateMeasure(builder, node);
    // Condition rows are replaced under the measure's id and the MEASURE flag, both for new and
    // for changed measures.
    manager.ReplaceConditions(measureId, kFlag, conditions);
    action.note(DesignChangeEntry(QStringLiteral("T_MANAGER_MEASURE"), QStringLiteral("指标"),
                                  id.isEmpty() ? QStringLiteral("添加记录") : QStringLiteral("修改记录"),
                                  name.trimmed()));
    action.commit();
    return measureId;
}

void TMeasureStore::DeleteMeasure(const QString& id)
{
    TLoggedAction action(m_db);
    const TMeasureRow row = requireRow(id);
    if (row.IsCategory)
        throw ERptRefused(row.Name + QStringLiteral("为指标集！"));
    if (row.IsStatistic)
        throw ERptRefused(QStringLiteral("固定指标不能修改！"));
    // The condition rows go first, then the measure's own row.
    ExecSql(m_db, QStringLiteral("DELETE FROM SQL_CONDITION WHERE BUILDERID = ? AND MODELFLAG = ?"), {id, kFlag});
    ExecSql(m_db, QStringLiteral("DELETE FROM T_MANAGER_MEASURE WHERE MEASUREID = ?"), {id});
    action.note(DesignChangeEntry(QStringLiteral("T_MANAGER_MEASURE"), QStringLiteral("指标"),
                                  QStringLiteral("删除记录"), row.Name));
    action.commit();
}

void TMeasureStore::ValidateCondition(const TSQLBuilder& builder) const
{
    if (builder.ConditionCount() == 0)
        throw ERptRefused(QStringLiteral("没有条件可验证，请先定义指标条件！"));
    // BEGIN inside an open PostgreSQL transaction starts nothing new, and the trial's ROLLBACK
    // would then undo the caller's work. So validation is refused while a transaction is open.
    if (TTransaction::depth(m_db) > 0)
        throw EDatabaseError(QStringLiteral("指标条件不能在进行中的事务里验证。"));
    const QString invalid = QStringLiteral("SQL条件不正确，请检查！");
    QString statement;
    try {
        std::unique_ptr<TSQLBuilder> trial = builder.Clone();
        // Working on a clone leaves the caller's builder unchanged. A builder without fields gets
        // the main table's key item so that the inner SELECT has a column. Builder errors become
        // EMeasureCondition, with the builder's message as detail.
        if (trial->FieldCount() == 0)
            trial->AddFieldByName(trial->MainTable(), keyItemOf(trial->MainTable()));
        statement = QStringLiteral("SELECT * FROM (%1) MEASURETEST WHERE 1=2").arg(trial->BuildSQL(false, true, true));
    } catch (const EVarnelError& e) {
        throw EMeasureCondition(invalid, e.message());
    }
    PGconn* conn = pgHandle(m_db);
    TReadOnlyTrial trial(conn);
    // The extended protocol takes exactly one statement: a second one is an
    // error, never run.
    const QByteArray sql = statement.toUtf8();
    TResult prepared(PQprepare(conn, "", sql.constData(), 0, nullptr), &PQclear);
    if (!prepared || PQresultStatus(prepared.get()) != PGRES_COMMAND_OK)
        throw EMeasureCondition(invalid, resultError(conn, prepared.get()));
    // Under WHERE 1=2 the server plans and runs the statement without returning rows. Any result
    // other than a tuples result is refused with the server's reason.
    TResult run(PQexecPrepared(conn, "", 0, nullptr, nullptr, nullptr, 0), &PQclear);
    if (!run || PQresultStatus(run.get()) != PGRES_TUPLES_OK)
        throw EMeasureCondition(invalid, resultError(conn, run.get()));
}

std::vector<TFunctionGroup> TMeasureStore::LoadFunctionGroups() const
{
    std::vector<TFunctionGroup> groups;
    // A null FGPARENT reads as empty text.
    QSqlQuery q = ExecSql(
        m_db, QStringLiteral("SELECT FGNAME, FGCODE, COALESCE(FGPARENT, '') FROM T_DICT_FUNCGROUP ORDER BY FGCODE"));
    while (q.next())
        groups.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
    return groups;
}

std::vector<TFunctionEntry> TMeasureStore::LoadFunctions() const
{
    std::vector<TFunctionEntry> functions;
    // Null prototypes read as empty text and a null parameter count reads as 0.
    QSqlQuery q = ExecSql(m_db,
                          QStringLiteral("SELECT FNAME, FGROUP, FCODE, COALESCE(PROTOTYPE, ''), "
                                         "COALESCE(PARNUMBER, 0) FROM T_DICT_FUNCTION ORDER BY FGROUP, FCODE"));
    while (q.next())
        functions.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                             q.value(4).toInt()});
    return functions;
}
