/*
 * Keeps the database's structure metadata (OS_BUSINESS, OS_TABLE, OS_FIELD, OS_TABLELINK,
 * OS_LOOKUP and the OS_CUSTOM_ tables) and the physical set tables in step with the in-memory
 * model. LoadStructure reads the metadata into a TOpenStructure in dependency order: businesses,
 * then sets, items, links and lookups, and finally builds the graph. LoadCustomStructure lays a
 * custom view over that loaded structure. Each change method first checks the codes it will splice
 * into SQL, then runs its DDL and metadata statements in one TTransaction, committing as the last
 * step. Methods that add or remove sets or items change the model only after that commit. Every
 * statement passes through exec, which counts it.
 */
#include "client/structure/StructureDBManager.h"

#include "client/structure/CodeTableLayout.h"
#include "client/structure/CustomStructure.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureCodes.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include <QHash>

namespace {
// Every text read from the metadata is trimmed, so names compare and look up without surrounding
// blanks.
QString text(const QSqlQuery& q, int column) { return q.value(column).toString().trimmed(); }

// Any non-zero integer is true; a NULL column converts to 0 and so reads as false.
bool flag(const QSqlQuery& q, int column) { return q.value(column).toInt() != 0; }

// Writes the flag columns as the 1/0 integers that flag reads back.
int flagValue(bool value) { return value ? 1 : 0; }

// The key column of a business's sets and the main set it joins to.
struct TSetKey {
    // Name of the key column that each new set is created with and linked on.
    QString field;
    // Length of that CHARACTER VARYING key column.
    int size;
    // Set whose key column the link to each new set starts from.
    QString mainSet;
};

// Business type "D", in any case, gives key D0107 of length 70 linked from D01. Every other type
// gives A0000 of length 50 linked from A01.
TSetKey setKeyFor(const QString& businessType)
{
    if (businessType.compare(QLatin1String("D"), Qt::CaseInsensitive) == 0)
        return {QStringLiteral("D0107"), 70, QStringLiteral("D01")};
    return {QStringLiteral("A0000"), 50, QStringLiteral("A01")};
}

// Code table whose OS_FIELD rows AddCodeTable copies as the items of each new code table, and
// whose loaded items it copies into the model.
const QString kTemplateCodeTable = QStringLiteral("GB10301");

// Copies only the members listed below into a new plain TDBField. Lookup and owning table are not
// copied, and a computed source loses its ComputeSQL because the copy is never a TComputeDBField.
std::unique_ptr<TDBField> copyOfField(const TDBField& source)
{
    auto copy = std::make_unique<TDBField>();
    copy->OwnerType = source.OwnerType;
    copy->FieldType = source.FieldType;
    copy->NotUsedByAdmin = source.NotUsedByAdmin;
    copy->IsNullable = source.IsNullable;
    copy->IsKey = source.IsKey;
    copy->IsSystemManaged = source.IsSystemManaged;
    copy->OrderNum = source.OrderNum;
    copy->IsStatRequired = source.IsStatRequired;
    copy->Caption = source.Caption;
    copy->FieldName = source.FieldName;
    copy->FieldSize = source.FieldSize;
    copy->Remarks = source.Remarks;
    return copy;
}

// The methods that call this later reach table->Business->Structure, so every link of that chain
// must be set.
void requireModelTable(const TDBTable* table)
{
    if (!table || !table->Business || !table->Business->Structure)
        throw EDatabaseError(QStringLiteral("信息集不属于已载入的信息结构。"));
}

// How a column's values become the values of its new type: the condition a
// stored value must meet to come through unchanged, and the conversion.
struct TColumnConversion {
    QString fits; // over the column, true when nothing of the value is lost
    QString convert; // the USING expression
    // True when the new type is a text type. It picks the "too long" message over the "cannot
    // convert" one.
    bool toText = false;
};

// Matches information_schema data_type names exactly, in lower case. Any other present type,
// character varying included, goes down the text path of columnConversion.
bool isNumberColumn(const QString& dataType)
{
    static const QStringList numbers{QStringLiteral("smallint"), QStringLiteral("integer"),
                                     QStringLiteral("bigint"),   QStringLiteral("numeric"),
                                     QStringLiteral("real"),     QStringLiteral("double precision")};
    return numbers.contains(dataType);
}

// dataType is the column's present type as the catalog names it. A text
// becomes a number only when it is written the way that number is (no
// blanks, no leading zeros, no more places than the new type keeps); a blank
// text has no value and becomes NULL. A number keeps its value or the change
// is refused; any value becomes a text only when its text fits the length.
TColumnConversion columnConversion(const QString& column, const QString& dataType, TDBFieldType newType, int newSize)
{
    const QString columnType = ColumnTypeFor(newType, newSize);
    // The column cast to text, so the length and pattern checks work whatever the present type is.
    const QString asText = column + QStringLiteral("::text");
    TColumnConversion c;
    // Any new type other than int and double is text. It fits when the value's text length is at
    // most newSize. Example: with size 10, a stored 12345678901 has 11 characters and is counted
    // as lost.
    if (newType != dbftInt && newType != dbftDouble) {
        c.toText = true;
        c.fits = QStringLiteral("char_length(%1) <= %2").arg(asText).arg(newSize);
        c.convert = QStringLiteral("%1::%2").arg(column, columnType);
        return c;
    }
    const bool toInt = newType == dbftInt;
    // Number to number. For int, 3.00 fits because it equals trunc(3.00), while 3.5 fails. For
    // double, 1.234 fails because rounding to 2 places changes it.
    if (isNumberColumn(dataType)) {
        // NUMERIC(12,2) keeps ten places before the point and two after it.
        c.fits = (toInt ? QStringLiteral("%1 = trunc(%1) AND %1 BETWEEN -2147483648 AND 2147483647")
                        : QStringLiteral("%1 = round(%1::numeric, 2) AND abs(%1) < 10000000000"))
                     .arg(column);
        // A plain cast is enough here, because fits has already ruled out any change of value.
        c.convert = QStringLiteral("%1::%2").arg(column, columnType);
        return c;
    }
    // Allows an optional minus, then 0 or up to ten digits with no leading zero; double also
    // allows one or two decimals. Example: '007' and ' 12' fail, '-12.50' fits a double, '12.505'
    // does not.
    const QString pattern =
        toInt ? QStringLiteral("^-?(0|[1-9][0-9]{0,9})$") : QStringLiteral("^-?(0|[1-9][0-9]{0,9})(\\.[0-9]{1,2})?$");
    // Ten digits can exceed the int range, so for int the value is range-checked too. For double
    // the pattern already keeps it below 10^10, which is what NUMERIC(12,2) holds.
    const QString inRange =
        toInt ? QStringLiteral("%1::numeric BETWEEN -2147483648 AND 2147483647").arg(asText) : QStringLiteral("TRUE");
    // A value matching the pattern fits when it is in range; any other value fits only when blank.
    // The CASE means the numeric cast in inRange is applied only to matching text.
    c.fits = QStringLiteral("CASE WHEN %1 ~ '%2' THEN %3 ELSE btrim(%1) = '' END").arg(asText, pattern, inRange);
    // Blank text becomes NULL through NULLIF, and the rest is cast after trimming. The
    // blank-to-NULL rule is why blanks pass the fits test.
    c.convert = QStringLiteral("NULLIF(btrim(%1), '')::%2").arg(asText, columnType);
    return c;
}
} // namespace

// Names are compared lower-cased because PostgreSQL folds unquoted identifiers to lower case. The
// data_type returned is the lower-case name that isNumberColumn expects.
QString TStructureDBManager::columnDataType(const QString& table, const QString& column)
{
    QSqlQuery q = exec(
        QStringLiteral("SELECT data_type FROM information_schema.columns"
                       " WHERE table_schema = current_schema() AND table_name = lower(?) AND column_name = lower(?)"),
        {table, column});
    if (!q.next())
        throw EDatabaseError(QStringLiteral("信息项%1.%2没有数据库列。").arg(table, column));
    return q.value(0).toString();
}

void TStructureDBManager::alterColumnKeepingValues(const TDBField& field, const QString& table, const QString& column,
                                                   const QString& newType)
{
    // Nothing may write the set between the check and the change.
    exec(QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(table));
    // The present type is read after the lock, so the check and the ALTER see the same column and
    // rows.
    const TColumnConversion c =
        columnConversion(column, columnDataType(table, column), field.FieldType, field.FieldSize);
    // NULLs are left out because they survive any type change as NULL.
    QSqlQuery q =
        exec(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 IS NOT NULL AND NOT (%3)").arg(table, column, c.fits));
    // A query that returns no row counts as nothing lost.
    const int lost = q.next() ? q.value(0).toInt() : 0;
    if (lost > 0)
        throw EDatabaseError((c.toText ? QStringLiteral("信息项“%1”有 %2 个值超出新的长度，不能修改！")
                                       : QStringLiteral("信息项“%1”有 %2 个值不能转换为新的类型，不能修改！"))
                                 .arg(field.Caption)
                                 .arg(lost));
    // Reached only when no value would be lost. USING applies c.convert to each row, which turns
    // blanks into NULL for numbers.
    exec(QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE %3 USING %4").arg(table, column, newType, c.convert));
}

// Every statement of this class goes through here, so m_statements counts each one, incremented
// before it runs.
QSqlQuery TStructureDBManager::exec(const QString& sql, const QVariantList& binds)
{
    ++m_statements;
    return ExecSql(m_db, sql, binds);
}

// Parents are read before children: a set needs its business, an item its set, and a link or
// lookup its sets and items.
std::unique_ptr<TOpenStructure> TStructureDBManager::LoadStructure()
{
    auto structure = std::make_unique<TOpenStructure>();

    // Only businesses with NOTUSEDBYADMIN=0 are loaded. The sets of hidden businesses are then
    // dropped below.
    QSqlQuery q = exec(QStringLiteral("SELECT BUSINESSTYPE,CAPTION,REMARKS,ORDERNUM,ISCODEGROUP FROM OS_BUSINESS"
                                      " WHERE NOTUSEDBYADMIN=0 ORDER BY ORDERNUM,BUSINESSTYPE"));
    while (q.next()) {
        auto business = std::make_unique<TBusiness>();
        business->BusinessType = text(q, 0);
        business->Caption = text(q, 1);
        business->Remarks = text(q, 2);
        business->OrderNum = q.value(3).toInt();
        business->IsCodeGroup = flag(q, 4);
        structure->AddBusiness(std::move(business));
    }

    q = exec(QStringLiteral(
        "SELECT BUSINESSTYPE,NAME,CAPTION,REMARKS,ISMAINTABLE,NOTUSEDBYADMIN,ORDERNUM,OWNERTYPE,ISSINGLERECORD"
        " FROM OS_TABLE ORDER BY ORDERNUM,NAME"));
    while (q.next()) {
        TBusiness* business = structure->FindBusiness(text(q, 0));
        if (!business)
            continue; // its business type is hidden or unknown
        auto table = std::make_unique<TDBTable>();
        table->Name = text(q, 1);
        table->Caption = text(q, 2);
        table->Remarks = text(q, 3);
        table->IsMainTable = flag(q, 4);
        // NOTUSEDBYADMIN of a set is read but not applied: the set starts used.
        table->OrderNum = q.value(6).toInt();
        table->OwnerType = OwnerTypeFromName(text(q, 7));
        table->IsSingleRecord = flag(q, 8);
        business->AddTable(std::move(table));
    }

    q = exec(QStringLiteral(
        "SELECT TABLENAME,FIELDNAME,CAPTION,FIELDSIZE,FIELDTYPE,ISKEY,NOTUSEDBYADMIN,ISNULLABLE,ISSTATREQUIRED,"
        "ISSYSTEMMANAGED,OWNERTYPE,REMARKS,ORDERNUM,COMPUTESQL FROM OS_FIELD ORDER BY TABLENAME,ORDERNUM,FIELDNAME"));
    // Rows arrive ordered by TABLENAME, so the set is looked up once for each run of its rows
    // rather than once per row.
    QString currentName;
    TDBTable* current = nullptr;
    while (q.next()) {
        const QString tableName = text(q, 0);
        if (!current || tableName.compare(currentName, Qt::CaseInsensitive) != 0) {
            currentName = tableName;
            current = structure->FindTable(tableName);
        }
        // Items of sets that were not loaded are skipped.
        if (!current)
            continue;
        const QString computeSql = text(q, 13);
        std::unique_ptr<TDBField> field;
        // An empty COMPUTESQL gives a stored item; otherwise the item is a TComputeDBField that
        // carries the SQL.
        if (computeSql.isEmpty()) {
            field = std::make_unique<TDBField>();
        } else {
            auto computed = std::make_unique<TComputeDBField>();
            computed->ComputeSQL = computeSql;
            field = std::move(computed);
        }
        field->FieldName = text(q, 1);
        field->Caption = text(q, 2);
        field->FieldSize = q.value(3).toInt();
        field->FieldType = FieldTypeFromName(text(q, 4));
        field->IsKey = flag(q, 5);
        field->NotUsedByAdmin = flag(q, 6);
        field->IsNullable = flag(q, 7);
        field->IsStatRequired = flag(q, 8);
        field->IsSystemManaged = flag(q, 9);
        field->OwnerType = OwnerTypeFromName(text(q, 10));
        field->Remarks = text(q, 11);
        field->OrderNum = q.value(12).toInt();
        current->AddField(std::move(field));
    }

    q = exec(QStringLiteral("SELECT FROMTABLE,FROMFIELD,TOTABLE,TOFIELD,LINKTYPE,ORDERNUM,REMARKS FROM OS_TABLELINK"
                            " ORDER BY ORDERNUM,FROMTABLE,TOTABLE,FROMFIELD"));
    while (q.next()) {
        // A link is kept only when both of its sets are loaded.
        TDBTable* from = structure->FindTable(text(q, 0));
        TDBTable* to = structure->FindTable(text(q, 2));
        if (!from || !to)
            continue;
        auto link = std::make_unique<TTableLink>();
        link->FromTable = from;
        link->FromField = from->FindField(text(q, 1));
        link->ToTable = to;
        link->ToField = to->FindField(text(q, 3));
        link->LinkType = TTableLink::LeftJoin; // every stored link is a left join
        structure->AddLink(std::move(link));
    }

    q = exec(QStringLiteral(
        "SELECT SOURCETABLE,SOURCEFIELD,FROMTABLE,FROMFIELD,DISPLAYFIELD,PARENTFIELDNAME,REMARKS FROM OS_LOOKUP"));
    while (q.next()) {
        // A lookup attaches to its source item; a lookup whose item is not loaded is skipped.
        TDBField* field = structure->FindField(text(q, 0), text(q, 1));
        if (!field)
            continue;
        auto lookup = std::make_unique<TLookupInfo>();
        lookup->FromTable = text(q, 2);
        lookup->FromField = text(q, 3);
        lookup->DisplayField = text(q, 4);
        // ParentFieldName is set only when the column holds something, so otherwise it keeps its
        // default.
        if (!text(q, 5).isEmpty())
            lookup->ParentFieldName = text(q, 5);
        field->Lookup = std::move(lookup);
    }

    // Built once, after every set and link is in place.
    structure->BuildGraph();
    return structure;
}

std::unique_ptr<TCustomStructure> TStructureDBManager::LoadCustomStructure(TOpenStructure* structure)
{
    // The custom view refers to the loaded sets and items, so it can only follow LoadStructure.
    auto custom = std::make_unique<TCustomStructure>(structure);
    QSqlQuery q = exec(QStringLiteral(
        "SELECT BUSINESSTYPE,CAPTION,SYSTYPE,ORDERNUM FROM OS_CUSTOM_BUSINESS ORDER BY ORDERNUM,BUSINESSTYPE"));
    while (q.next()) {
        auto business = std::make_shared<TCustomBusiness>();
        business->SetName(text(q, 0));
        business->SetCaption(text(q, 1));
        business->OrderNum = q.value(3).toInt();
        custom->AddBusiness(std::move(business));
    }

    // The custom sets of all businesses, then the items of all of them: two
    // statements however many sets there are.
    QHash<QString, TCustomDBTable*> tablesByKey;
    // Business and set are upper-cased and joined with a newline, so the lookup ignores case.
    // Example: ("d", "d01") gives "D\nD01".
    auto key = [](const QString& business, const QString& table) {
        return business.toUpper() + QLatin1Char('\n') + table.toUpper();
    };
    q = exec(QStringLiteral("SELECT BUSINESSTYPE,TABLENAME,ORDERNUM FROM OS_CUSTOM_TABLE ORDER BY ORDERNUM,TABLENAME"));
    while (q.next()) {
        // A custom set is skipped when its custom business or its underlying set is not loaded.
        TCustomBusiness* business = custom->FindBusiness(text(q, 0));
        TDBTable* table = structure->FindTable(text(q, 1));
        if (!business || !table)
            continue;
        auto customTable = std::make_shared<TCustomDBTable>();
        customTable->SetTable(table);
        customTable->SetOrder(q.value(2).toInt());
        // The hash keeps the raw pointer, while the business takes the shared one.
        tablesByKey.insert(key(business->Name, table->Name), customTable.get());
        business->AddTable(std::move(customTable));
    }

    q = exec(QStringLiteral("SELECT BUSINESSTYPE,TABLENAME,FIELDNAME,ORDERNUM FROM OS_CUSTOM_FIELD"
                            " ORDER BY BUSINESSTYPE,TABLENAME,ORDERNUM,FIELDNAME"));
    while (q.next()) {
        // QHash::value returns nullptr for a missing key, which skips items of custom sets that
        // were not loaded.
        TCustomDBTable* customTable = tablesByKey.value(key(text(q, 0), text(q, 1)));
        if (!customTable)
            continue;
        // Custom items whose item no longer exists in the set are skipped.
        TDBField* field = customTable->Table->FindField(text(q, 2));
        if (!field)
            continue;
        auto customField = std::make_shared<TCustomDBField>();
        customField->SetField(field);
        customField->SetOrder(q.value(3).toInt());
        customTable->AddField(std::move(customField));
    }
    return custom;
}

void TStructureDBManager::followInstallationRights()
{
    // A set made or changed now is bound by the row rule of its kind and
    // open to the installation's groups at once, in the same transaction,
    // as the set-up binds the shipped ones (nothing more on a stand-alone
    // installation, whose one role owns every table).
    QSqlQuery present = exec(QStringLiteral("SELECT to_regproc('public.varnel_grant_network_rights') IS NOT NULL"));
    // to_regproc gives NULL when the function is absent, and then nothing more runs. Only the
    // grant function's presence is checked, yet both functions are called.
    if (!present.next() || !present.value(0).toBool())
        return;
    // The row rule comes first, then the grants, over the sets as they now stand in this
    // transaction.
    exec(QStringLiteral("SELECT public.varnel_apply_row_scope()"));
    exec(QStringLiteral("SELECT public.varnel_grant_network_rights()"));
}

// Writes the set's table, its OS_TABLE row, its key item and its link in one transaction. Only
// then does it add the set, key item and link to the model and rebuild the graph.
TDBTable* TStructureDBManager::AddTable(TBusiness* business, std::unique_ptr<TDBTable> table)
{
    if (!business || !business->Structure)
        throw EDatabaseError(QStringLiteral("业务类型不属于已载入的信息结构。"));
    // The upper-cased code replaces the given name, so the model, the table and the metadata all
    // hold the same spelling.
    const QString name = CheckedSetCode(table->Name);
    table->Name = name;
    const TSetKey setKey = setKeyFor(business->BusinessType);

    // The key item is built before the transaction but reaches the model only after the commit.
    auto keyField = std::make_unique<TDBField>();
    keyField->FieldName = setKey.field;
    keyField->Caption = QStringLiteral("外键");
    keyField->OwnerType = table->OwnerType;
    keyField->FieldType = dbftString;
    keyField->IsNullable = false;
    keyField->IsKey = true;
    keyField->FieldSize = setKey.size;
    keyField->IsSystemManaged = true;

    {
        // Example for business D with several records per subject: CREATE TABLE X (D0107 CHARACTER
        // VARYING(70), ROW_ID BIGSERIAL).
        TTransaction transaction(m_db);
        // Multi-record sets carry a hidden row identity so one row can be addressed.
        exec(QStringLiteral("CREATE TABLE %1 (%2 CHARACTER VARYING(%3)%4)")
                 .arg(name, setKey.field, QString::number(setKey.size),
                      table->IsSingleRecord ? QString() : QStringLiteral(", ROW_ID BIGSERIAL")));
        exec(QStringLiteral(
                 "INSERT INTO OS_TABLE(NAME,CAPTION,REMARKS,OWNERTYPE,ISMAINTABLE,BUSINESSTYPE,ORDERNUM,ISSINGLERECORD,"
                 "NOTUSEDBYADMIN) VALUES (?,?,?,?,?,?,?,?,?)"),
             {name, table->Caption, table->Remarks, OwnerTypeName(table->OwnerType), flagValue(table->IsMainTable),
              business->BusinessType, table->OrderNum, flagValue(table->IsSingleRecord),
              flagValue(table->NotUsedByAdmin)});
        // The key column gets its own OS_FIELD row, like any other item.
        insertFieldRow(name, *keyField);
        // Stored as ltLeftJoin with order 0, from the main set's key to the new set's key.
        // LoadStructure reads it back as a left join.
        exec(
            QStringLiteral(
                "INSERT INTO OS_TABLELINK(FROMTABLE,FROMFIELD,TOTABLE,TOFIELD,LINKTYPE,ORDERNUM) VALUES (?,?,?,?,?,?)"),
            {setKey.mainSet, setKey.field, name, setKey.field, QStringLiteral("ltLeftJoin"), 0});
        // Runs after the CREATE, so the new set is among those the rules and rights cover.
        followInstallationRights();
        transaction.commit();
    }

    TOpenStructure* structure = business->Structure;
    TDBTable* added = business->AddTable(std::move(table));
    TDBField* addedKey = added->AddField(std::move(keyField));
    // The metadata link is always written, but the model link is added only when the main set is
    // loaded.
    if (TDBTable* mainSet = structure->FindTable(setKey.mainSet)) {
        auto link = std::make_unique<TTableLink>();
        link->FromTable = mainSet;
        link->FromField = mainSet->FindField(setKey.field);
        link->ToTable = added;
        link->ToField = addedKey;
        structure->AddLink(std::move(link));
    }
    structure->BuildGraph();
    return added;
}

// The model already holds the new values, and this writes them back. The set's name and business
// are not changed here.
TDBTable* TStructureDBManager::UpdateTable(TDBTable* table)
{
    requireModelTable(table);
    // The name enters the ALTER below as an identifier, so it is checked first.
    const QString name = CheckedIdentifier(table->Name);
    TTransaction transaction(m_db);
    exec(QStringLiteral(
             "UPDATE OS_TABLE SET CAPTION=?,REMARKS=?,NOTUSEDBYADMIN=?,OWNERTYPE=?,ISSINGLERECORD=? WHERE NAME=?"),
         {table->Caption, table->Remarks, flagValue(table->NotUsedByAdmin), OwnerTypeName(table->OwnerType),
          flagValue(table->IsSingleRecord), name});
    // A set that now keeps several records per subject needs its row identity.
    if (!table->IsSingleRecord && !table->Business->IsCodeGroup)
        exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN IF NOT EXISTS ROW_ID BIGSERIAL").arg(name));
    followInstallationRights();
    transaction.commit();
    return table;
}

// Always creates the column, unless the item is computed.
TDBField* TStructureDBManager::AddFieldWithColumn(TDBTable* table, std::unique_ptr<TDBField> field)
{
    return AddField(table, std::move(field), true);
}

// With createColumn false, only the metadata rows are written and no column is added.
TDBField* TStructureDBManager::AddField(TDBTable* table, std::unique_ptr<TDBField> field, bool createColumn)
{
    requireModelTable(table);
    const QString tableName = CheckedIdentifier(table->Name);
    // Checked against the set's code and upper-cased. The checked code replaces the given one
    // before anything is written.
    field->FieldName = CheckedItemCode(tableName, field->FieldName);
    {
        TTransaction transaction(m_db);
        // Computed items have no column of their own.
        if (createColumn && !field->IsComputed()) {
            const QString column = field->FieldName;
            // Double always becomes NUMERIC(12,2) whatever FieldSize says. Key items of other
            // types become the primary key.
            if (field->FieldType == dbftDouble)
                exec(QStringLiteral("ALTER TABLE %1 ADD %2 NUMERIC(12,2)").arg(tableName, column));
            else if (field->IsKey)
                exec(QStringLiteral("ALTER TABLE %1 ADD %2 %3 PRIMARY KEY")
                         .arg(tableName, column, ColumnTypeFor(field->FieldType, field->FieldSize)));
            else
                exec(QStringLiteral("ALTER TABLE %1 ADD %2 %3")
                         .arg(tableName, column, ColumnTypeFor(field->FieldType, field->FieldSize)));
        }
        // rewriteLookupRow deletes any old lookup row first, so an item never ends up with two.
        insertFieldRow(tableName, *field);
        rewriteLookupRow(tableName, *field);
        transaction.commit();
    }
    // The model gets the item only after the commit.
    TDBField* added = table->AddField(std::move(field));
    return added;
}

TDBField* TStructureDBManager::UpdateField(TDBField* field)
{
    if (!field || !field->Table)
        throw EDatabaseError(QStringLiteral("信息项不属于已载入的信息结构。"));
    requireModelTable(field->Table);
    const QString tableName = CheckedIdentifier(field->Table->Name);
    const QString fieldName = CheckedIdentifier(field->FieldName);
    TTransaction transaction(m_db);
    if (!field->IsComputed()) {
        // Metadata and column must agree: a changed type or size alters the column.
        QSqlQuery q = exec(QStringLiteral("SELECT FIELDTYPE,FIELDSIZE FROM OS_FIELD WHERE TABLENAME=? AND FIELDNAME=?"),
                           {tableName, fieldName});
        if (!q.next())
            throw EDatabaseError(QStringLiteral("信息项%1.%2不存在。").arg(tableName, fieldName));
        const TDBFieldType storedType = FieldTypeFromName(text(q, 0));
        const int storedSize = q.value(1).toInt();
        const QString newType = ColumnTypeFor(field->FieldType, field->FieldSize);
        // A type change always alters the column. A size change alters it only for character
        // columns. Example: a string going from 20 to 40 alters; an int whose size changes does
        // not.
        if (storedType != field->FieldType
            || (newType.startsWith(QLatin1String("CHARACTER")) && storedSize != field->FieldSize))
            alterColumnKeepingValues(*field, tableName, fieldName, newType);
    }
    // Runs only after any ALTER has succeeded, in the same transaction, so metadata and column
    // change together.
    exec(QStringLiteral("UPDATE OS_FIELD SET ORDERNUM=?,REMARKS=?,CAPTION=?,FIELDTYPE=?,FIELDSIZE=?,NOTUSEDBYADMIN=?,"
                        "ISSTATREQUIRED=?,ISNULLABLE=? WHERE TABLENAME=? AND FIELDNAME=?"),
         {field->OrderNum, field->Remarks, field->Caption, FieldTypeName(field->FieldType), field->FieldSize,
          flagValue(field->NotUsedByAdmin), flagValue(field->IsStatRequired), flagValue(field->IsNullable), tableName,
          fieldName});
    rewriteLookupRow(tableName, *field);
    transaction.commit();
    return field;
}

// Drops the column, then removes the item's OS_FIELD row, links at either end, its own lookup row
// and its custom uses. The model forgets the item only after the commit.
void TStructureDBManager::DeleteField(TDBField* field)
{
    if (!field || !field->Table)
        throw EDatabaseError(QStringLiteral("信息项不属于已载入的信息结构。"));
    requireModelTable(field->Table);
    const QString tableName = CheckedIdentifier(field->Table->Name);
    const QString fieldName = CheckedIdentifier(field->FieldName);
    {
        TTransaction transaction(m_db);
        if (!field->IsComputed())
            exec(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(tableName, fieldName));
        exec(QStringLiteral("DELETE FROM OS_FIELD WHERE TABLENAME=? AND FIELDNAME=?"), {tableName, fieldName});
        exec(
            QStringLiteral("DELETE FROM OS_TABLELINK WHERE (FROMTABLE=? AND FROMFIELD=?) OR (TOTABLE=? AND TOFIELD=?)"),
            {tableName, fieldName, tableName, fieldName});
        exec(QStringLiteral("DELETE FROM OS_LOOKUP WHERE SOURCETABLE=? AND SOURCEFIELD=?"), {tableName, fieldName});
        exec(QStringLiteral("DELETE FROM OS_CUSTOM_FIELD WHERE TABLENAME=? AND FIELDNAME=?"), {tableName, fieldName});
        transaction.commit();
    }
    // By now the metadata rows are gone, so the model is changed to match them.
    field->Table->Business->Structure->RemoveField(field);
}

// A single statement with no transaction of its own. The table name is checked as an identifier
// and the code is bound.
void TStructureDBManager::DeleteCode(const QString& codeTable, const QString& code)
{
    exec(QStringLiteral("DELETE FROM %1 WHERE CODE=?").arg(CheckedIdentifier(codeTable)), {code});
}

// Custom items go first, then the custom set row, both matched by set and business in one
// transaction.
void TStructureDBManager::DeleteCustomTable(TCustomDBTable* table)
{
    const QString business = table->Business ? table->Business->Name : QString();
    TTransaction transaction(m_db);
    exec(QStringLiteral("DELETE FROM OS_CUSTOM_FIELD WHERE TABLENAME=? AND BUSINESSTYPE=?"), {table->Name(), business});
    exec(QStringLiteral("DELETE FROM OS_CUSTOM_TABLE WHERE TABLENAME=? AND BUSINESSTYPE=?"), {table->Name(), business});
    transaction.commit();
}

// Removes the one custom item row, matched by set, business and item.
void TStructureDBManager::DeleteCustomField(TCustomDBField* field)
{
    const TCustomDBTable* table = field->Table;
    exec(QStringLiteral("DELETE FROM OS_CUSTOM_FIELD WHERE TABLENAME=? AND BUSINESSTYPE=? AND FIELDNAME=?"),
         {table ? table->Name() : QString(), table && table->Business ? table->Business->Name : QString(),
          field->Name()});
}

// Replaces every custom item row of the set with the set's present items, in their present order.
// With rewriteRow, it also replaces the custom set row so its order is stored again.
void TStructureDBManager::SaveCustomTable(TCustomDBTable* table, bool rewriteRow)
{
    const QString business = table->Business ? table->Business->Name : QString();
    TTransaction transaction(m_db);
    exec(QStringLiteral("DELETE FROM OS_CUSTOM_FIELD WHERE TABLENAME=? AND BUSINESSTYPE=?"), {table->Name(), business});
    if (rewriteRow) {
        exec(QStringLiteral("DELETE FROM OS_CUSTOM_TABLE WHERE TABLENAME=? AND BUSINESSTYPE=?"),
             {table->Name(), business});
        exec(QStringLiteral("INSERT INTO OS_CUSTOM_TABLE(BUSINESSTYPE,TABLENAME,ORDERNUM) VALUES (?,?,?)"),
             {business, table->Name(), table->Order()});
    }
    for (int i = 0; i < table->FieldCount(); ++i)
        insertCustomFieldRow(*table->GetField(i));
    transaction.commit();
}

// A single insert, outside any transaction.
void TStructureDBManager::AddCustomFieldRow(TCustomDBField* field) { insertCustomFieldRow(*field); }

// Creates the table from kCodeTableLayout and copies the template code table's OS_FIELD rows under
// the new name. Unlike AddTable, it adds no key item, no ROW_ID and no link.
TDBTable* TStructureDBManager::AddCodeTable(TBusiness* business, std::unique_ptr<TDBTable> table)
{
    if (!business || !business->Structure)
        throw EDatabaseError(QStringLiteral("代码分组不属于已载入的信息结构。"));
    const QString name = CheckedCodeTableCode(table->Name);
    table->Name = name;
    {
        TTransaction transaction(m_db);
        // kCodeTableLayout supplies the column list that follows the table name.
        exec(QStringLiteral("CREATE TABLE %1").arg(name) + QLatin1String(kCodeTableLayout));
        exec(QStringLiteral(
                 "INSERT INTO OS_TABLE(NAME,CAPTION,REMARKS,OWNERTYPE,ISMAINTABLE,NOTUSEDBYADMIN,BUSINESSTYPE,ORDERNUM,"
                 "ISSINGLERECORD) VALUES (?,?,?,?,?,?,?,?,?)"),
             {name, table->Caption, table->Remarks, OwnerTypeName(table->OwnerType), flagValue(table->IsMainTable),
              flagValue(table->NotUsedByAdmin), business->BusinessType, table->OrderNum,
              flagValue(table->IsSingleRecord)});
        // The INSERT ... SELECT copies in one statement whatever items the template has at that
        // moment.
        exec(QStringLiteral(
                 "INSERT INTO OS_FIELD(TABLENAME,FIELDNAME,CAPTION,FIELDSIZE,FIELDTYPE,ISKEY,NOTUSEDBYADMIN,ISNULLABLE,"
                 "ISSTATREQUIRED,ISSYSTEMMANAGED,OWNERTYPE,REMARKS,ORDERNUM) SELECT ?,FIELDNAME,CAPTION,FIELDSIZE,"
                 "FIELDTYPE,ISKEY,NOTUSEDBYADMIN,ISNULLABLE,ISSTATREQUIRED,ISSYSTEMMANAGED,OWNERTYPE,REMARKS,ORDERNUM"
                 " FROM OS_FIELD WHERE TABLENAME=?"),
             {name, kTemplateCodeTable});
        followInstallationRights();
        transaction.commit();
    }
    TOpenStructure* structure = business->Structure;
    TDBTable* added = business->AddTable(std::move(table));
    // The model gets the same items the metadata now holds.
    if (const TDBTable* layout = structure->FindTable(kTemplateCodeTable))
        for (int i = 0; i < layout->FieldCount(); ++i)
            added->AddField(copyOfField(*layout->GetField(i)));
    structure->BuildGraph();
    return added;
}

// Only caption and remarks change, in one statement without a transaction.
void TStructureDBManager::UpdateCodeTable(TDBTable* table)
{
    exec(QStringLiteral("UPDATE OS_TABLE SET CAPTION=?,REMARKS=? WHERE NAME=?"),
         {table->Caption, table->Remarks, CheckedIdentifier(table->Name)});
}

// Refuses while items of other sets take codes from this table. Otherwise it removes every
// metadata row of the set and drops the table last in one transaction, then removes the set from
// the model.
void TStructureDBManager::DeleteTable(TDBTable* table)
{
    requireModelTable(table);
    const QString name = CheckedIdentifier(table->Name);
    // Items of other sets that still take their codes from this table would
    // be left pointing at nothing.
    QSqlQuery users =
        exec(QStringLiteral(
                 "SELECT SOURCETABLE||'.'||SOURCEFIELD FROM OS_LOOKUP WHERE FROMTABLE=? AND SOURCETABLE<>? ORDER BY 1"),
             {name, name});
    QStringList usedBy;
    while (users.next())
        usedBy << users.value(0).toString();
    // The message lists each using item as SET.ITEM, joined by 、, in sorted order.
    if (!usedBy.isEmpty())
        throw EDatabaseError(
            QStringLiteral("代码集%1仍被信息项%2引用，不能删除。").arg(name, usedBy.join(QStringLiteral("、"))));
    {
        TTransaction transaction(m_db);
        exec(QStringLiteral("DELETE FROM OS_CUSTOM_FIELD WHERE TABLENAME=?"), {name});
        exec(QStringLiteral("DELETE FROM OS_CUSTOM_TABLE WHERE TABLENAME=?"), {name});
        exec(QStringLiteral("DELETE FROM OS_TABLE WHERE NAME=?"), {name});
        exec(QStringLiteral("DELETE FROM OS_FIELD WHERE TABLENAME=?"), {name});
        exec(QStringLiteral("DELETE FROM OS_TABLELINK WHERE FROMTABLE=? OR TOTABLE=?"), {name, name});
        exec(QStringLiteral("DELETE FROM OS_LOOKUP WHERE SOURCETABLE=?"), {name});
        exec(QStringLiteral("DROP TABLE %1").arg(name));
        transaction.commit();
    }
    table->Business->Structure->RemoveTable(table);
}

// Matched by TABLENAME alone, so every custom business's row for a set takes that set's order.
void TStructureDBManager::ReorderCustomTables(const QList<TCustomDBTable*>& tables)
{
    TTransaction transaction(m_db);
    for (const TCustomDBTable* table : tables)
        exec(QStringLiteral("UPDATE OS_CUSTOM_TABLE SET ORDERNUM=? WHERE TABLENAME=?"),
             {table->Order(), table->Name()});
    transaction.commit();
}

// dynamic_cast picks out computed items so their ComputeSQL is stored; plain items store a null
// QString.
void TStructureDBManager::insertFieldRow(const QString& table, const TDBField& field)
{
    const auto* computed = dynamic_cast<const TComputeDBField*>(&field);
    exec(QStringLiteral(
             "INSERT INTO OS_FIELD(TABLENAME,FIELDNAME,CAPTION,FIELDSIZE,FIELDTYPE,ISKEY,NOTUSEDBYADMIN,ISNULLABLE,"
             "ISSTATREQUIRED,ISSYSTEMMANAGED,OWNERTYPE,REMARKS,ORDERNUM,COMPUTESQL) VALUES "
             "(?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
         {table, field.FieldName, field.Caption, field.FieldSize, FieldTypeName(field.FieldType),
          flagValue(field.IsKey), flagValue(field.NotUsedByAdmin), flagValue(field.IsNullable),
          flagValue(field.IsStatRequired), flagValue(field.IsSystemManaged), OwnerTypeName(field.OwnerType),
          field.Remarks, field.OrderNum, computed ? computed->ComputeSQL : QString()});
}

// Delete-then-insert leaves at most one lookup row per item, and none when the item has no Lookup.
void TStructureDBManager::rewriteLookupRow(const QString& table, const TDBField& field)
{
    exec(QStringLiteral("DELETE FROM OS_LOOKUP WHERE SOURCETABLE=? AND SOURCEFIELD=?"), {table, field.FieldName});
    if (!field.Lookup)
        return;
    // These names later enter statements as identifiers.
    exec(QStringLiteral("INSERT INTO OS_LOOKUP(SOURCETABLE,SOURCEFIELD,FROMTABLE,FROMFIELD,DISPLAYFIELD,REMARKS) "
                        "VALUES (?,?,?,?,?,?)"),
         {table, field.FieldName, CheckedIdentifier(field.Lookup->FromTable),
          CheckedIdentifier(field.Lookup->FromField), CheckedIdentifier(field.Lookup->DisplayField), QString()});
}

// The business and set names come from the item's custom table, and are left empty when it has
// none.
void TStructureDBManager::insertCustomFieldRow(const TCustomDBField& field)
{
    const TCustomDBTable* table = field.Table;
    exec(QStringLiteral("INSERT INTO OS_CUSTOM_FIELD(BUSINESSTYPE,TABLENAME,FIELDNAME,ORDERNUM) VALUES (?,?,?,?)"),
         {table && table->Business ? table->Business->Name : QString(), table ? table->Name() : QString(), field.Name(),
          field.Order()});
}
