/*
 * Stores and loads query definitions over one database connection: builder headers, list columns,
 * conditions, SQL_FIELD rows and measures. Each statement runs through ExecSql or QueryValue with
 * bound values. LoadConditions rebuilds conditions by finding each saved table and field name in
 * the structure model. SaveCondition writes back what that needs, including a computed column's
 * expression and the condition's display text. The operator texts for that display text come from
 * a TUtilDBManager that is created on first use and dropped when the connection changes. Replacing
 * several rows (list columns, a builder's conditions) happens inside one transaction that commits
 * after every statement has run.
 */
#include "client/query/SQLDBManager.h"

#include "client/structure/CurrentStructure.h"
#include "client/structure/CustomStructure.h"
#include "client/structure/DBField.h"
#include "client/structure/DBTable.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/UtilDBManager.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

namespace {

// List columns are always read and written under this fixed user name.
const QString kListUser = QStringLiteral("admin");

bool isFixedListColumn(const QString& fieldName)
{
    // Trimming and upper-casing make " sortid " match. These are the three columns that the DELETE
    // in SaveListColumns keeps, so skipping them on insert avoids writing them a second time.
    const QString name = fieldName.trimmed().toUpper();
    return name == QLatin1String("A0000") || name == QLatin1String("SORTID") || name == QLatin1String("A0160");
}

// Empty when either the item or its table is null.
QString setNameOf(const TDBField* item) { return item && item->Table ? item->Table->Name : QString(); }

} // namespace

struct TSQLDBManager::TMeasureTexts {
    QString condition;
    QString description;
    QString sql;
    QString fromTables;
};

// m_util is not created here; operatorTexts builds it on first need.
TSQLDBManager::TSQLDBManager(QSqlDatabase db, TCustomStructure* structure) : m_db(std::move(db)), m_structure(structure)
{ }

TSQLDBManager::~TSQLDBManager() = default;

void TSQLDBManager::SetConnection(QSqlDatabase db)
{
    m_db = std::move(db);
    // The util manager was built over the old connection. Dropping it makes the next operatorTexts
    // call build a new one over db.
    m_util.reset();
}

// Resolved on each call, so when no structure was given, later calls see a changed
// CurrentCustomStructure.
TCustomStructure* TSQLDBManager::structure() const { return m_structure ? m_structure : CurrentCustomStructure.get(); }

const TEnumMapping* TSQLDBManager::operatorTexts()
{
    if (!m_util)
        m_util = std::make_unique<TUtilDBManager>(m_db);
    // Returns the address of the mapping that LoadEnumMapping returns by reference; callers here
    // use it at once.
    return &m_util->LoadEnumMapping();
}

QString TSQLDBManager::NewRelationId()
{
    // Fixed queries use the creation time as identifier; only numeric
    // identifiers count, compared as numbers.
    const QVariant max = QueryValue(
        m_db,
        QStringLiteral(
            "SELECT MAX(CAST(RELATIONID AS bigint)) AS MAXID FROM SQL_BUILDER WHERE RELATIONID ~ '^[0-9]{1,18}$'"));
    // The regex keeps identifiers to 1–18 digits, so the bigint cast cannot overflow and
    // non-numeric identifiers are skipped. With no such row MAX is NULL and the result is "1";
    // otherwise 1700000000 gives "1700000001".
    return QString::number(max.isNull() ? 1 : max.toLongLong() + 1);
}

std::unique_ptr<TSQLBuilder> TSQLDBManager::LoadListBuilder(const QString&, const QString& business)
{
    auto builder = std::make_unique<TSQLBuilder>(structure(), business);
    QSqlQuery q = ExecSql(
        m_db,
        QStringLiteral("SELECT TABLENAME,FIELDNAME FROM INFORMATIONLISTITEM WHERE USERNAME = ? AND BUSINESSTYPE = ? "
                       "ORDER BY SORTID"),
        {kListUser, business});
    // Columns are added in SORTID order, each by table name then field name.
    while (q.next())
        builder->AddFieldByName(q.value(0).toString(), q.value(1).toString());
    return builder;
}

TConditionList TSQLDBManager::LoadConditions(const QString& ownerId, const QString& modelFlag)
{
    // The model is the structure's own Structure when present, else the global CurrentStructure;
    // with neither, every item stays null.
    TOpenStructure* model = structure() && structure()->Structure ? structure()->Structure : CurrentStructure.get();
    QSqlQuery q =
        ExecSql(m_db,
                QStringLiteral(
                    "SELECT ORDERNUM,FIELDNAME,LBRACKET,OPERATOR,RBRACKET,TABLENAME,COMPUTEFIELD,CONDITIONLINK,VALUE,"
                    "TEXT,REMARKS,VALUETYPE FROM SQL_CONDITION WHERE BUILDERID = ? AND MODELFLAG = ? "
                    "ORDER BY ORDERNUM"),
                {ownerId, modelFlag});
    TConditionList conditions;
    while (q.next()) {
        // The indices follow the SELECT list: 5 is TABLENAME and 1 is FIELDNAME. A name not found
        // in the model leaves the item null.
        TDBField* item =
            model ? model->FindField(q.value(5).toString().trimmed(), q.value(1).toString().trimmed()) : nullptr;
        const QString expression = q.value(6).toString();
        std::shared_ptr<TSQLCondition> c;
        // A non-blank COMPUTEFIELD rebuilds the computed column with that expression, mirroring
        // SaveCondition; otherwise SetItem makes a plain column.
        if (!expression.trimmed().isEmpty()) {
            auto field = std::make_shared<TComputeSQLField>(item);
            field->Expression = expression;
            c = std::make_shared<TSQLCondition>(std::shared_ptr<TSQLField>(field));
        } else {
            c = std::make_shared<TSQLCondition>();
            c->SetItem(item);
        }
        c->OrderNum = q.value(0).toInt();
        c->LBracket = q.value(2).toString();
        // Operator, link and value type are stored as names and turned back into enum values here.
        c->Operator = OperatorFromName(q.value(3).toString());
        c->RBracket = q.value(4).toString();
        c->ConditionLink = ConditionLinkFromName(q.value(7).toString());
        c->ValueText = q.value(9).toString();
        c->Value = q.value(8).toString();
        c->ValueType = ValueTypeFromName(q.value(11).toString());
        conditions.push_back(std::move(c));
    }
    return conditions;
}

void TSQLDBManager::SaveListColumns(const QString&, const QString& business, const TSQLBuilder& builder)
{
    TTransaction transaction(m_db);
    // Rows for the three fixed columns survive. Every other column of this business type is
    // replaced by the builder's current ones.
    ExecSql(m_db,
            QStringLiteral("DELETE FROM INFORMATIONLISTITEM WHERE USERNAME = ? AND BUSINESSTYPE = ? "
                           "AND (FIELDNAME <> 'A0000' AND FIELDNAME <> 'SORTID' AND FIELDNAME <> 'A0160')"),
            {kListUser, business});
    for (int i = 0; i < builder.FieldCount(); ++i) {
        const TDBField* item = builder.GetField(i)->Item;
        // Columns without an item and the fixed columns are skipped, but i still counts them. The
        // last value is therefore the builder position plus 2, so the first column gets 2.
        if (!item || isFixedListColumn(item->FieldName))
            continue;
        ExecSql(m_db, QStringLiteral("INSERT INTO INFORMATIONLISTITEM VALUES(?, ?, ?, ?, ?)"),
                {kListUser, setNameOf(item), item->FieldName, business, i + 2});
    }
    // Nothing is committed until every insert has run.
    transaction.commit();
}

int TSQLDBManager::SaveBuilder(const TSQLBuilder& builder, const QString& relationId, const QString& type)
{
    // RETURNING ID hands back the new row's identifier as an int.
    return QueryValue(m_db,
                      QStringLiteral("INSERT INTO SQL_BUILDER(RELATIONID,CAPTION,TYPE) VALUES (?, ?, ?) RETURNING ID"),
                      {relationId, TextValue(builder.Caption()), TextValue(type)})
        .toInt();
}

void TSQLDBManager::UpdateBuilderNotes(int id, const QString& relation, const QString& remarks)
{
    ExecSql(m_db, QStringLiteral("UPDATE SQL_BUILDER SET RELATION = ?, REMARKS = ? WHERE ID = ?"),
            {TextValue(relation), TextValue(remarks), id});
}

void TSQLDBManager::DeleteBuilder(int id)
{
    ExecSql(m_db, QStringLiteral("DELETE FROM SQL_BUILDER WHERE ID = ?"), {id});
}

void TSQLDBManager::SaveCondition(const TSQLCondition& condition, const QString& ownerId, const QString& modelFlag)
{
    // The cast tells a computed column from a plain one. Only a computed column's expression goes
    // into COMPUTEFIELD, which LoadConditions uses to rebuild it. REMARKS receives the display
    // text, and building it may create m_util.
    const auto* computed = dynamic_cast<const TComputeSQLField*>(condition.SQLField.get());
    ExecSql(
        m_db,
        QStringLiteral(
            "INSERT INTO SQL_CONDITION(BUILDERID,ORDERNUM,FIELDNAME,TABLENAME,LBRACKET,OPERATOR,RBRACKET,CONDITIONLINK,"
            "VALUE,TEXT,REMARKS,MODELFLAG,VALUETYPE,COMPUTEFIELD) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
        {ownerId, condition.OrderNum, TextValue(condition.Item ? condition.Item->FieldName : QString()),
         TextValue(setNameOf(condition.Item)), TextValue(condition.LBracket),
         TextValue(OperatorName(condition.Operator)), TextValue(condition.RBracket),
         TextValue(ConditionLinkName(condition.ConditionLink)), TextValue(condition.Value),
         TextValue(condition.ValueText), TextValue(condition.GetDisplayText(operatorTexts())), modelFlag.trimmed(),
         TextValue(ValueTypeName(condition.ValueType)), TextValue(computed ? computed->Expression : QString())});
}

void TSQLDBManager::DeleteConditions(const QString& ownerId, const QString& modelFlag)
{
    // Both keys are trimmed, matching the trimmed MODELFLAG that SaveCondition writes.
    ExecSql(m_db, QStringLiteral("DELETE FROM SQL_CONDITION WHERE BUILDERID = ? AND MODELFLAG = ?"),
            {ownerId.trimmed(), modelFlag.trimmed()});
}

void TSQLDBManager::ReplaceConditions(const QString& ownerId, const QString& modelFlag,
                                      const TConditionList& conditions)
{
    TTransaction transaction(m_db);
    // Each saved condition keeps its own OrderNum, which LoadConditions sorts by, rather than its
    // position in the list.
    DeleteConditions(ownerId, modelFlag);
    for (const auto& c : conditions)
        SaveCondition(*c, ownerId, modelFlag);
    transaction.commit();
}

void TSQLDBManager::AddSQLFieldRow(int id, int orderNum, const QString& function, const QString& table,
                                   const QString& field)
{
    ExecSql(m_db, QStringLiteral("INSERT INTO SQL_FIELD(ID,ORDERNUM,FUNCTION,TABLENAME,FIELDNAME) VALUES (?,?,?,?,?)"),
            {id, orderNum, TextValue(function), TextValue(table), TextValue(field)});
}

void TSQLDBManager::UpdateSQLFieldRow(int id, int orderNum, const QString& function, const QString& table,
                                      const QString& field)
{
    // Rewrites every column of the SQL_FIELD row except its id.
    ExecSql(
        m_db,
        QStringLiteral("UPDATE SQL_FIELD SET ORDERNUM = ?, FUNCTION = ?, TABLENAME = ?, FIELDNAME = ? WHERE ID = ?"),
        {orderNum, TextValue(function), TextValue(table), TextValue(field), id});
}

void TSQLDBManager::DeleteSQLFieldRow(int id)
{
    ExecSql(m_db, QStringLiteral("DELETE FROM SQL_FIELD WHERE ID = ?"), {id});
}

TSQLDBManager::TMeasureTexts TSQLDBManager::measureTexts(TSQLBuilder& builder)
{
    // Shared by InsertMeasure and UpdateMeasure so both store the same four texts. It calls
    // BuildSQL on the builder, hence the non-const reference.
    TMeasureTexts texts;
    // The WHERE text of the caller's last generation, before a new one.
    texts.condition = builder.WhereText();
    texts.description = builder.ConditionsDisplayText(operatorTexts());
    texts.sql = builder.BuildSQL(false, true, true);
    texts.fromTables = builder.TablesText();
    return texts;
}

void TSQLDBManager::InsertMeasure(TSQLBuilder& builder, const TMeasureNode& node)
{
    const TMeasureTexts t = measureTexts(builder);
    // SORTID is computed in the same statement as one past the current maximum, or 1 for an empty
    // table. ISCATEGORY and ISSTATISTIC are fixed at '0'.
    ExecSql(m_db,
            QStringLiteral(
                "INSERT INTO "
                "T_MANAGER_MEASURE(MEASUREID,MEASURENAME,PARENTID,REMARKS,CONDITION,DESCRIPTION,SQLTEXT,FROMTABLE,"
                "ISCATEGORY,MAINTABLE,ISSTATISTIC,SORTID) "
                "SELECT ?,?,?,?,?,?,?,?,'0',?,'0',COALESCE(MAX(SORTID), 0) + 1 FROM T_MANAGER_MEASURE"),
            {node.Id, TextValue(node.Text), TextValue(node.ParentId), TextValue(node.Remarks), TextValue(t.condition),
             TextValue(t.description), TextValue(t.sql), TextValue(t.fromTables), TextValue(builder.MainTable())});
}

void TSQLDBManager::UpdateMeasure(TSQLBuilder& builder, const TMeasureNode& node)
{
    const TMeasureTexts t = measureTexts(builder);
    // The row is matched on both MEASUREID and PARENTID. SORTID and ISSTATISTIC keep their stored
    // values.
    ExecSql(m_db,
            QStringLiteral(
                "UPDATE T_MANAGER_MEASURE SET MEASURENAME=?,REMARKS=?,CONDITION=?,DESCRIPTION=?,SQLTEXT=?,FROMTABLE=?,"
                "ISCATEGORY='0',MAINTABLE=? WHERE MEASUREID=? AND PARENTID=?"),
            {TextValue(node.Text), TextValue(node.Remarks), TextValue(t.condition), TextValue(t.description),
             TextValue(t.sql), TextValue(t.fromTables), TextValue(builder.MainTable()), node.Id,
             TextValue(node.ParentId)});
}
