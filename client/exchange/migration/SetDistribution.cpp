/*
 * Builds and receives packages that hand an installation's own information sets down to its
 * subordinates. DistributableSets offers the candidate sets per business. SendSetDistribution
 * queries the metadata rows of the chosen sets and of the code tables they look up, writes each
 * table as a rowset file in a scratch folder, and packs them with one condition per metadata
 * table. ReceiveSetDistribution reverses this. It first checks the table names and conditions
 * (through IsDistributionCondition), then unpacks, judges the signature and checks every received
 * row against the local database. Only then, inside one logged action, does it delete and rewrite
 * the sets' metadata and code tables and add missing tables and columns.
 */
#include "client/exchange/migration/SetDistribution.h"

#include "client/exchange/RowsetTables.h"
#include "client/records/LoggedAction.h"
#include "client/records/OperationLog.h"
#include "client/structure/Business.h"
#include "client/structure/CodeTableLayout.h"
#include "client/structure/DBTable.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureCodes.h"
#include "client/structure/StructureTypes.h"
#include "common/database/SqlExec.h"
#include "common/delivery/PackageTrust.h"
#include "common/delivery/ReceivedList.h"
#include "common/errors/VarnelError.h"
#include "common/package/PackageHelper.h"
#include "common/package/PackageKinds.h"
#include "common/package/Rowset.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

namespace {

// Names of the six metadata tables, as they appear in a package's table list and as the upper-case
// keys of the received rowsets.
const QString kCustomTable = QStringLiteral("OS_CUSTOM_TABLE");
const QString kCustomField = QStringLiteral("OS_CUSTOM_FIELD");
const QString kLookup = QStringLiteral("OS_LOOKUP");
const QString kTable = QStringLiteral("OS_TABLE");
const QString kField = QStringLiteral("OS_FIELD");
const QString kLink = QStringLiteral("OS_TABLELINK");

// Code tables are recognised only by the KZ prefix, in any case; sending and receiving both use
// this to tell code tables from metadata tables.
bool isCodeTableName(const QString& name) { return name.startsWith(QLatin1String("KZ"), Qt::CaseInsensitive); }

// Placeholders for an IN clause: n=3 gives "?,?,?", and n=0 gives an empty string.
QString marks(qsizetype n)
{
    QStringList m;
    for (qsizetype i = 0; i < n; ++i)
        m << QStringLiteral("?");
    return m.join(QLatin1Char(','));
}

// Bind values in the same order as the placeholders made by marks.
QVariantList binds(const QStringList& values)
{
    QVariantList list;
    for (const QString& v : values)
        list << v;
    return list;
}

// "(COLUMN='value') OR ..." over the names, as packages have always carried.
QString nameCondition(const QString& column, const QStringList& names)
{
    // For example, column NAME with names A01 and B02 gives "(NAME='A01') OR (NAME='B02')", and an
    // empty list gives an empty string. This text only travels in the package's LookupString; the
    // queries themselves bind values.
    QStringList parts;
    for (const QString& n : names)
        parts << QStringLiteral("(%1='%2')").arg(column, n);
    return parts.join(QStringLiteral(" OR "));
}

QString keyItemOf(const QString& businessType)
{
    // The key item of a set's table is D0107 for business type D (any case) and A0000 for every
    // other type. Receiving uses it to create the key column and to exempt that item from the
    // item-code check.
    return businessType.compare(QLatin1String("D"), Qt::CaseInsensitive) == 0 ? QStringLiteral("D0107")
                                                                              : QStringLiteral("A0000");
}

int keySizeOf(const QString& businessType)
{
    // Width of that key column: 70 characters for business D, 50 for the others.
    return businessType.compare(QLatin1String("D"), Qt::CaseInsensitive) == 0 ? 70 : 50;
}

} // namespace

QList<TDistributableBusiness> DistributableSets(TOpenStructure& structure)
{
    // Indexes 2, 0 and 1 come first, each only if it exists, then 3 upward. With five businesses
    // the order is 2,0,1,3,4; with two it is 0,1.
    QList<int> order;
    for (int i : {2, 0, 1})
        if (i < structure.BusinessCount())
            order << i;
    for (int i = 3; i < structure.BusinessCount(); ++i)
        order << i;
    QList<TDistributableBusiness> result;
    for (int i : order) {
        TBusiness* business = structure.GetBusiness(i);
        // Code-group businesses never offer sets.
        if (business->IsCodeGroup)
            continue;
        TDistributableBusiness entry{business, {}};
        // Only tables owned otSelf count, and a business left with none is dropped from the
        // result.
        for (int t = 0; t < business->TableCount(); ++t)
            if (business->GetTable(t)->OwnerType == otSelf)
                entry.sets << business->GetTable(t)->Name;
        if (!entry.sets.isEmpty())
            result << entry;
    }
    return result;
}

TDistributionPackage SendSetDistribution(const QSqlDatabase& db, TOpenStructure& structure,
                                         const TDistributionRequest& request)
{
    // Both refusals come before any query is run or any file is written.
    if (request.sets.isEmpty())
        throw EVarnelError(DistributionMessages::NothingChosen);
    if (request.packagePath.trimmed().isEmpty())
        throw EVarnelError(DistributionMessages::NoPath);
    QStringList sets;
    for (const QString& name : request.sets) {
        const TDBTable* table = structure.FindTable(name);
        // Each chosen name must resolve to an otSelf table of a non-code-group business. The name
        // passes CheckedIdentifier before it reaches any statement, and duplicates are dropped
        // with the first order kept.
        if (!table || table->OwnerType != otSelf || !table->Business || table->Business->IsCodeGroup)
            throw EVarnelError(DistributionMessages::NotOwnSet.arg(name));
        const QString checked = CheckedIdentifier(table->Name);
        if (!sets.contains(checked))
            sets << checked;
    }

    // The installation's own code tables the sets' items take their codes from.
    QStringList codeTables;
    // Finds the code tables the sets' lookups draw from, leaving out any whose OS_TABLE row is
    // owned otHQB. The min(...) only gives each table a sort key, so code tables come out ordered
    // by their first referencing SOURCETABLE.SOURCEFIELD.
    QSqlQuery q =
        ExecSql(db,
                QStringLiteral("SELECT DISTINCT upper(l.FROMTABLE), min(l.SOURCETABLE || '.' || l.SOURCEFIELD)"
                               " FROM OS_LOOKUP l JOIN OS_TABLE t ON upper(t.NAME) = upper(l.FROMTABLE)"
                               " WHERE upper(l.SOURCETABLE) IN (%1) AND t.OWNERTYPE <> 'otHQB'"
                               " GROUP BY upper(l.FROMTABLE) ORDER BY 2")
                    .arg(marks(sets.size())),
                binds(sets));
    while (q.next()) {
        const QString name = q.value(0).toString();
        // A code table name must also be a valid identifier, because it is later spliced into
        // SELECT * FROM and into the package's file names.
        if (isCodeTableName(name) && IsValidIdentifier(name))
            codeTables << name;
    }
    // OS_TABLE and OS_FIELD rows are sent for both sets and code tables; the other metadata only
    // for sets.
    const QStringList named = sets + codeTables;

    // One package part: the table written, its query with %1 standing for the placeholders, the
    // bind values, and the condition recorded in the package.
    struct TPart {
        QString table;
        QString sql;
        QStringList values;
        QString condition;
    };
    // Parts are written in this order: custom tables, custom fields, lookups, each code table,
    // then OS_TABLE, OS_FIELD and links. The package's TableList keeps this order.
    QList<TPart> parts{{kCustomTable, QStringLiteral("SELECT * FROM OS_CUSTOM_TABLE WHERE upper(TABLENAME) IN (%1)"),
                        sets, nameCondition(QStringLiteral("TABLENAME"), sets)},
                       {kCustomField, QStringLiteral("SELECT * FROM OS_CUSTOM_FIELD WHERE upper(TABLENAME) IN (%1)"),
                        sets, nameCondition(QStringLiteral("TABLENAME"), sets)},
                       {kLookup, QStringLiteral("SELECT * FROM OS_LOOKUP WHERE upper(SOURCETABLE) IN (%1)"), sets,
                        nameCondition(QStringLiteral("SOURCETABLE"), sets)}};
    // Code tables go whole, with no bind values and no condition.
    for (const QString& code : codeTables)
        parts << TPart{code, QStringLiteral("SELECT * FROM %1").arg(code), {}, {}};
    parts << TPart{kTable, QStringLiteral("SELECT * FROM OS_TABLE WHERE upper(NAME) IN (%1)"), named,
                   nameCondition(QStringLiteral("NAME"), named)}
          << TPart{kField, QStringLiteral("SELECT * FROM OS_FIELD WHERE upper(TABLENAME) IN (%1)"), named,
                   nameCondition(QStringLiteral("TABLENAME"), named)}
          << TPart{kLink, QStringLiteral("SELECT * FROM OS_TABLELINK WHERE upper(TOTABLE) IN (%1)"), sets,
                   nameCondition(QStringLiteral("TOTABLE"), sets)};

    // The files live in this scratch folder only until MakePackage has packed them; the folder
    // goes when scratch leaves scope.
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/varnel-distribution-XXXXXX"));
    if (!scratch.isValid())
        throw EFOpenError(QStringLiteral("无法创建临时文件夹：%1").arg(scratch.errorString()));
    QStringList files, tables, conditions;
    for (const TPart& part : parts) {
        // Code-table parts have no values, so their SQL is used as is; every other part gets one
        // placeholder per value.
        const QString sql = part.values.isEmpty() ? part.sql : part.sql.arg(marks(part.values.size()));
        const TRowset rowset = QueryToRowset(db, sql, binds(part.values));
        const QString file = QDir(scratch.path()).filePath(DataFileName(part.table));
        WriteRowsetFile(file, rowset);
        files << file;
        tables << part.table;
        // Only the six metadata parts contribute conditions, so LookupString holds six conditions
        // in part order.
        if (!isCodeTableName(part.table))
            conditions << part.condition;
    }

    TDistributionPackage result;
    result.codeTables = codeTables;
    TPackageInfo& info = result.info;
    info.OrgName = request.orgName;
    info.OrgCode = request.orgCode;
    info.DataType = PackageKind::Structure;
    info.SendDate = PackageDateText(request.day);
    // The trailing '|' leaves an empty last segment after a split: six conditions give seven
    // segments. The receiver accepts this because an empty condition passes
    // IsDistributionCondition.
    info.LookupString = conditions.join(QLatin1Char('|')) + QLatin1Char('|');
    info.TableList = tables;
    info.TableNames = tables.join(QLatin1Char('+'));
    // The package's folder is created first, since MakePackage only writes the file.
    QDir().mkpath(QFileInfo(request.packagePath).absolutePath());
    TPackageHelper::MakePackage(request.packagePath, info, files, request.password);
    return result;
}

bool IsDistributionCondition(const QString& condition)
{
    // Only these six column names may be compared; any other word except AND and OR makes the
    // parse fail.
    static const QSet<QString> columns{QStringLiteral("BUSINESSTYPE"), QStringLiteral("TABLENAME"),
                                       QStringLiteral("SOURCETABLE"),  QStringLiteral("SOURCEFIELD"),
                                       QStringLiteral("NAME"),         QStringLiteral("TOTABLE")};
    // Each match, anchored at the current offset, yields one token: a bracket, '=', a quoted
    // literal of 1 to 30 letters, digits or underscores, or a bare word. Leading whitespace is
    // consumed by \s*. A quoted value with any other character, such as 'A-1', matches no branch
    // and ends the scan with false.
    static const QRegularExpression token(
        QStringLiteral(R"(\s*(?:(\()|(\))|(=)|'([A-Za-z0-9_]{1,30})'|([A-Za-z_][A-Za-z0-9_]*)))"));
    enum Kind { Open, Close, Equals, Literal, Word };
    struct TToken {
        Kind kind;
        QString text;
    };
    QList<TToken> tokens;
    qsizetype at = 0;
    const QString text = condition.trimmed();
    while (at < text.size()) {
        const QRegularExpressionMatch m =
            token.match(text, at, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
        // A match that consumed nothing would never advance the offset, so it counts as failure.
        if (!m.hasMatch() || m.capturedLength() == 0)
            return false;
        if (m.capturedLength(1))
            tokens << TToken{Open, {}};
        else if (m.capturedLength(2))
            tokens << TToken{Close, {}};
        else if (m.capturedLength(3))
            tokens << TToken{Equals, {}};
        else if (m.capturedLength(4))
            tokens << TToken{Literal, m.captured(4)};
        else
            tokens << TToken{Word, m.captured(5).toUpper()};
        at = m.capturedEnd();
    }
    // An empty or blank condition passes; this is what accepts the empty segment after the final
    // '|'.
    if (tokens.isEmpty())
        return true;
    // expr := term (OR term)*; term := factor (AND factor)*;
    // factor := "(" expr ")" | COLUMN "=" 'name'
    qsizetype pos = 0;
    // expr is a std::function because factor calls it recursively for bracketed groups before it
    // is defined.
    std::function<bool()> expr;
    const auto word = [&](const char* w) {
        return pos < tokens.size() && tokens[pos].kind == Word && tokens[pos].text == QLatin1String(w);
    };
    // For "(NAME='A01') OR (NAME='B02')" the tokens are Open Word Equals Literal Close Word Open
    // Word Equals Literal Close. factor takes each bracket group, and expr takes the OR between
    // them.
    const auto factor = [&]() -> bool {
        if (pos >= tokens.size())
            return false;
        if (tokens[pos].kind == Open) {
            ++pos;
            if (!expr() || pos >= tokens.size() || tokens[pos].kind != Close)
                return false;
            ++pos;
            return true;
        }
        // pos + 2 < size makes sure all three tokens of a comparison exist before they are read.
        if (pos + 2 < tokens.size() && tokens[pos].kind == Word && columns.contains(tokens[pos].text)
            && tokens[pos + 1].kind == Equals && tokens[pos + 2].kind == Literal) {
            pos += 3;
            return true;
        }
        return false;
    };
    const auto term = [&]() -> bool {
        if (!factor())
            return false;
        while (word("AND")) {
            ++pos;
            if (!factor())
                return false;
        }
        return true;
    };
    expr = [&]() -> bool {
        if (!term())
            return false;
        while (word("OR")) {
            ++pos;
            if (!term())
                return false;
        }
        return true;
    };
    // Every token must be consumed. With "NAME='A' X", expr stops before X with pos short of the
    // end, so the condition is refused.
    return expr() && pos == tokens.size();
}

namespace {

// Reads a column by name from a row, trimmed; a missing column or a short row gives an empty
// string.
QString cell(const TRowset& rowset, const QVector<QVariant>& row, const char* column)
{
    const int i = rowset.columnIndex(QLatin1String(column));
    return i < 0 || i >= row.size() ? QString() : row[i].toString().trimmed();
}

// Every refusal of a received package is an EPackageError carrying the text to show.
[[noreturn]] void refuse(const QString& message) { throw EPackageError(message); }

// Refuses a name that fails IsValidIdentifier. With mayBeEmpty, an empty value passes; this is
// used for optional columns of metadata rows.
void requireName(const QString& table, const QString& value, bool mayBeEmpty = false)
{
    if (value.isEmpty() && mayBeEmpty)
        return;
    if (!IsValidIdentifier(value))
        refuse(DistributionMessages::BadRow.arg(table, value.isEmpty() ? QStringLiteral("名称为空") : value));
}

// The owner type a received row gets here.
QString receivedOwner(const QString& owner, bool own)
{
    // otSelf from another organization becomes otSuper, while otSelf from the user's own
    // organization stays otSelf. Matching ignores case and spaces, and unknown values come back
    // unchanged.
    const QString o = owner.trimmed().toUpper();
    if (o == QLatin1String("OTSELF"))
        return own ? QStringLiteral("otSelf") : QStringLiteral("otSuper");
    if (o == QLatin1String("OTSUPER"))
        return QStringLiteral("otSuper");
    if (o == QLatin1String("OTHQB"))
        return QStringLiteral("otHQB");
    return owner;
}

void mapOwners(TRowset& rowset, bool own)
{
    // A rowset without an OWNERTYPE column is left as is, and null cells are skipped.
    const int i = rowset.columnIndex(QStringLiteral("OWNERTYPE"));
    if (i < 0)
        return;
    for (QVector<QVariant>& row : rowset.rows)
        if (i < row.size() && row[i].isValid())
            row[i] = receivedOwner(row[i].toString(), own);
}

bool tableExists(const QSqlDatabase& db, const QString& name)
{
    // PostgreSQL's to_regclass returns null for a missing relation instead of raising an error.
    // The name is lowered because unquoted identifiers are stored in lower case.
    return QueryValue(db, QStringLiteral("SELECT to_regclass(lower(?)) IS NOT NULL"), {name}).toBool();
}

} // namespace

TDistributionReceipt ReceiveSetDistribution(const QSqlDatabase& db, const QString& packagePath, const QString& password,
                                            const QString& userOrgCode)
{
    TDistributionReceipt receipt;
    TPackageInfo info;
    TPackageInfo& read = info;
    QString error;
    // Only the package header is read here; nothing is unpacked until the table list and the
    // conditions have passed.
    if (!TPackageHelper::ReadPackageInfo(packagePath, read, &error))
        refuse(error.isEmpty() ? QStringLiteral("无效的数据包！") : error);
    if (info.DataType != PackageKind::Structure)
        refuse(DistributionMessages::NotStructurePackage);

    // Names first: nothing from the package reaches a path or a statement
    // before it passed.
    static const QSet<QString> metadata{kCustomTable, kCustomField, kLookup, kTable, kField, kLink};
    QStringList codeTables;
    int conditionTables = 0;
    // Each listed table must be a valid identifier and either one of the six metadata tables or a
    // KZ code table. Metadata tables are counted to check the number of condition segments.
    for (const QString& name : info.TableList) {
        if (!IsValidIdentifier(name) || (!metadata.contains(name.toUpper()) && !isCodeTableName(name)))
            refuse(DistributionMessages::BadTableName.arg(name));
        if (isCodeTableName(name))
            codeTables << name.toUpper();
        else
            ++conditionTables;
    }
    // OS_TABLE and OS_FIELD are required in every structure package.
    if (!info.TableList.contains(kTable) || !info.TableList.contains(kField))
        refuse(DistributionMessages::NotStructurePackage);
    // The conditions only describe the rows; what is replaced here follows
    // from the received rows themselves. A condition of any other form is
    // refused all the same: such a package was not made by a distribution.
    const QStringList segments = info.LookupString.split(QLatin1Char('|'));
    // There must be at least one segment per metadata table, and every segment, including the
    // empty one after the final '|', must pass the grammar. The conditions are not used beyond
    // this check.
    if (segments.size() < conditionTables)
        refuse(DistributionMessages::BadCondition.arg(info.LookupString));
    for (const QString& segment : segments)
        if (!IsDistributionCondition(segment))
            refuse(DistributionMessages::BadCondition.arg(segment));

    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/varnel-distribution-XXXXXX"));
    if (!scratch.isValid())
        throw EFOpenError(QStringLiteral("无法创建临时文件夹：%1").arg(scratch.errorString()));
    TPackageHelper::TSignedParts signedParts;
    // UnpackPackage replaces info with the header found while unpacking, and signedParts collects
    // what the signature check needs.
    info = TPackageHelper::UnpackPackage(packagePath, scratch.path(), password, {}, &signedParts);
    // Judged by its signature as every received package is.
    const PackageTrust::TVerdict verdict = PackageTrust::JudgePackage(db, info, CheckPackageSignature(signedParts));
    if (verdict.refused)
        refuse(verdict.reason);
    // Rowsets are keyed by upper-case table name to match the metadata constants; reading
    // rows[...] for an absent table inserts an empty rowset.
    QHash<QString, TRowset> rows;
    for (const QString& name : info.TableList)
        rows.insert(name.toUpper(), ReadRowsetFile(QDir(scratch.path()).filePath(DataFileName(name))));

    // The sets: every OS_TABLE row that is not a code table.
    const TRowset& tableRows = rows[kTable];
    QStringList sets;
    QHash<QString, QString> businessOf;
    QHash<QString, bool> singleRecord;
    for (const QVector<QVariant>& row : tableRows.rows) {
        const QString name = cell(tableRows, row, "NAME").toUpper();
        requireName(kTable, name);
        // A code table row must name one of the listed code tables; such rows are then skipped
        // here.
        if (isCodeTableName(name)) {
            if (!codeTables.contains(name))
                refuse(DistributionMessages::BadRow.arg(kTable, name));
            continue;
        }
        try {
            // A non-code set name must pass CheckedSetCode, and its error becomes a package
            // refusal.
            CheckedSetCode(name);
        } catch (const EVarnelError&) {
            refuse(DistributionMessages::BadRow.arg(kTable, name));
        }
        const QString business = cell(tableRows, row, "BUSINESSTYPE");
        // The set's business must exist here and must not be a code group.
        if (!QueryHasRows(
                db,
                QStringLiteral(
                    "SELECT 1 FROM OS_BUSINESS WHERE upper(BUSINESSTYPE) = upper(?) AND coalesce(ISCODEGROUP,0) = 0"),
                {business}))
            refuse(DistributionMessages::BadRow.arg(kTable, name + QStringLiteral(" / ") + business));
        const QVariant owner =
            QueryValue(db, QStringLiteral("SELECT OWNERTYPE FROM OS_TABLE WHERE upper(NAME) = ?"), {name});
        // A set that is defined here as a standard (otHQB) set cannot be replaced.
        if (owner.isValid() && OwnerTypeFromName(owner.toString()) == otHQB)
            refuse(DistributionMessages::StandardSet.arg(name));
        sets << name;
        businessOf.insert(name, business);
        // ISSINGLERECORD later decides whether a newly created table gets a ROW_ID column;
        // non-numeric text reads as 0.
        singleRecord.insert(name, cell(tableRows, row, "ISSINGLERECORD").toInt() != 0);
    }
    if (sets.isEmpty())
        refuse(DistributionMessages::NotStructurePackage);

    // Code tables the standard defines stay as they are here.
    QStringList replacedCodes;
    // A listed code table that exists here as otHQB is kept: its rows are neither deleted nor
    // written. Every other listed code table is replaced.
    for (const QString& code : codeTables) {
        const QVariant owner =
            QueryValue(db, QStringLiteral("SELECT OWNERTYPE FROM OS_TABLE WHERE upper(NAME) = ?"), {code});
        if (owner.isValid() && OwnerTypeFromName(owner.toString()) == otHQB)
            receipt.keptCodeTables << code;
        else
            replacedCodes << code;
    }
    const QStringList named = sets + replacedCodes;

    // Every metadata row must belong to a received set or code table.
    const auto checkRows = [&](const QString& table, const char* owner, const QStringList& allowed,
                               const QList<const char*>& names) {
        // Checks that each row's owner column names a received set, with OS_FIELD rows also
        // allowed to name any listed code table. The named columns must be identifiers or empty,
        // and no OS_FIELD row may carry a COMPUTESQL. A table absent from the package is skipped.
        if (!rows.contains(table))
            return;
        const TRowset& r = rows[table];
        for (const QVector<QVariant>& row : r.rows) {
            const QString set = cell(r, row, owner).toUpper();
            if (!allowed.contains(set) && !(table == kField && codeTables.contains(set))
                && !(table == kTable && codeTables.contains(set)))
                refuse(DistributionMessages::BadRow.arg(table, set));
            for (const char* n : names)
                requireName(table, cell(r, row, n).toUpper(), true);
            if (table == kField && !cell(r, row, "COMPUTESQL").isEmpty())
                refuse(DistributionMessages::BadRow.arg(table, set + QLatin1Char('.') + cell(r, row, "FIELDNAME")));
        }
    };
    checkRows(kCustomTable, "TABLENAME", sets, {});
    checkRows(kCustomField, "TABLENAME", sets, {"FIELDNAME"});
    checkRows(kLookup, "SOURCETABLE", sets,
              {"SOURCEFIELD", "FROMTABLE", "FROMFIELD", "DISPLAYFIELD", "PARENTFIELDNAME"});
    checkRows(kField, "TABLENAME", sets, {"FIELDNAME"});
    checkRows(kLink, "TOTABLE", sets, {"FROMTABLE", "FROMFIELD", "TOFIELD"});
    // Items of the sets are items of those sets, or their key.
    const TRowset& fieldRows = rows[kField];
    for (const QVector<QVariant>& row : fieldRows.rows) {
        const QString set = cell(fieldRows, row, "TABLENAME").toUpper();
        const QString item = cell(fieldRows, row, "FIELDNAME").toUpper();
        // Every item other than the set's key must pass CheckedItemCode for its set; rows of code
        // tables are not checked here.
        if (!sets.contains(set) || item == keyItemOf(businessOf.value(set)))
            continue;
        try {
            CheckedItemCode(set, item);
        } catch (const EVarnelError&) {
            refuse(DistributionMessages::BadRow.arg(kField, set + QLatin1Char('.') + item));
        }
    }

    // The package counts as the user's own only when its organization code equals the user's
    // exactly.
    const bool own = info.OrgCode == userOrgCode;
    mapOwners(rows[kTable], own);
    mapOwners(rows[kField], own);
    // Rows of kept standard code tables are not written.
    for (const QString& table : {kTable, kField}) {
        TRowset& r = rows[table];
        const char* column = table == kTable ? "NAME" : "TABLENAME";
        r.rows.erase(std::remove_if(r.rows.begin(), r.rows.end(),
                                    [&](const QVector<QVariant>& row) {
                                        return receipt.keptCodeTables.contains(cell(r, row, column).toUpper());
                                    }),
                     r.rows.end());
    }

    // The writes below run inside this action and take effect with its commit at the end.
    TLoggedAction action(db);
    for (const QString& code : replacedCodes) {
        // An existing replaced code table is emptied and refilled. A missing one is created with
        // the code-table layout and reported in createdTables.
        if (tableExists(db, code)) {
            ExecSql(db, QStringLiteral("DELETE FROM %1").arg(code));
        } else {
            ExecSql(db, QStringLiteral("CREATE TABLE %1").arg(code) + QLatin1String(kCodeTableLayout));
            receipt.createdTables << code;
        }
        AppendRowsetToTable(db, code, rows[code]);
    }
    const QString in = marks(named.size());
    const QString setsIn = marks(sets.size());
    // The sets' old metadata is deleted before the received rows are appended, so items dropped by
    // the sender disappear here as well. OS_FIELD and OS_TABLE also lose the rows of replaced code
    // tables.
    ExecSql(db, QStringLiteral("DELETE FROM OS_CUSTOM_FIELD WHERE upper(TABLENAME) IN (%1)").arg(setsIn), binds(sets));
    ExecSql(db, QStringLiteral("DELETE FROM OS_CUSTOM_TABLE WHERE upper(TABLENAME) IN (%1)").arg(setsIn), binds(sets));
    ExecSql(db, QStringLiteral("DELETE FROM OS_LOOKUP WHERE upper(SOURCETABLE) IN (%1)").arg(setsIn), binds(sets));
    ExecSql(db, QStringLiteral("DELETE FROM OS_TABLELINK WHERE upper(TOTABLE) IN (%1)").arg(setsIn), binds(sets));
    ExecSql(db, QStringLiteral("DELETE FROM OS_FIELD WHERE upper(TABLENAME) IN (%1)").arg(in), binds(named));
    ExecSql(db, QStringLiteral("DELETE FROM OS_TABLE WHERE upper(NAME) IN (%1)").arg(in), binds(named));
    // Empty rowsets are not appended.
    for (const QString& table : {kTable, kField, kLookup, kLink, kCustomTable, kCustomField})
        if (rows.contains(table) && !rows[table].rows.isEmpty())
            AppendRowsetToTable(db, table, rows[table]);

    // The sets' own tables, with a column for every stored item.
    for (const QString& set : sets) {
        const QString business = businessOf.value(set);
        const QString key = keyItemOf(business);
        // A missing set table is created with only its key column, plus ROW_ID BIGSERIAL unless
        // the set is single-record. A multi-record set of business D gets D0107 CHARACTER
        // VARYING(70) and ROW_ID.
        if (!tableExists(db, set)) {
            ExecSql(db,
                    QStringLiteral("CREATE TABLE %1 (%2 CHARACTER VARYING(%3)%4)")
                        .arg(set, key, QString::number(keySizeOf(business)),
                             singleRecord.value(set) ? QString() : QStringLiteral(", ROW_ID BIGSERIAL")));
            receipt.createdTables << set;
        }
        // Existing columns are never changed or dropped; only received items not found in present
        // get a new column.
        const QStringList present = TableColumns(db, set);
        for (const QVector<QVariant>& row : fieldRows.rows) {
            if (cell(fieldRows, row, "TABLENAME").toUpper() != set)
                continue;
            const QString item = cell(fieldRows, row, "FIELDNAME").toUpper();
            if (present.contains(item))
                continue;
            const TDBFieldType type = FieldTypeFromName(cell(fieldRows, row, "FIELDTYPE"));
            // Double items become NUMERIC(12,2); every other type takes ColumnTypeFor with the
            // received FIELDSIZE.
            const QString columnType = type == dbftDouble
                ? QStringLiteral("NUMERIC(12,2)")
                : ColumnTypeFor(type, cell(fieldRows, row, "FIELDSIZE").toInt());
            ExecSql(db, QStringLiteral("ALTER TABLE %1 ADD %2 %3").arg(set, item, columnType));
        }
    }
    // The package stands in the history of received packages like every
    // other import.
    ReceivedList::RecordImported(db, info.OrgName, info.OrgCode, info.DataType, info.SendDate,
                                 QFileInfo(packagePath).completeBaseName());
    action.note(InformationExchangeEntry(QStringLiteral("信息集接收"), QFileInfo(packagePath).fileName()));
    action.commit();
    // info is the header found while unpacking; sets keeps the order of the OS_TABLE rows.
    receipt.info = info;
    receipt.sets = sets;
    return receipt;
}
