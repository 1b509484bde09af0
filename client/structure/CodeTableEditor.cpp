/*
 * Opens one code table, after OS_TABLE and OS_BUSINESS confirm it is a self-defined code table,
 * then lists, checks, adds, changes and deletes its codes. Each change runs in one transaction.
 * The transaction first locks the table exclusively, then runs CheckEntry or the delete checks,
 * writes, commits, and only then drops the cached lookup source. The table name is vetted once, in
 * the constructor, and then spliced with arg() into every statement, while code values always
 * travel as bound parameters. A refusal throws ECodeRefused before any write, so commit is never
 * reached.
 */
#include "client/structure/CodeTableEditor.h"

#include "client/structure/LookupSourceCache.h"
#include "client/structure/PinyinInitials.h"
#include "client/structure/StructureDBManager.h"
#include "common/database/SqlExec.h"

#include <QRegularExpression>
#include <QSqlQuery>

namespace {
// Column sizes of the fixed layout.
constexpr int kCodeSize = 8;
// kNameSize is only a check in CheckEntry. The two constants below cut stored texts instead of
// refusing them.
constexpr int kNameSize = 80;
// Both abbreviations are cut to this length, so an 80-character name keeps only its first 60
// characters in CODE_ABR1.
constexpr int kAbbrSize = 60;
constexpr int kSpellingSize = 100;

// CODE_LEAF and INVALID hold the texts "1" and "0"; Leaf true is stored as "1".
QString flagText(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }
} // namespace

TCodeTableEditor::TCodeTableEditor(QSqlDatabase db, const QString& table) : m_db(std::move(db))
{
    // Every later statement puts m_table into its SQL text, so the name goes through
    // CheckedIdentifier here, once.
    m_table = CheckedIdentifier(table.trimmed());
    QSqlQuery q = ExecSql(m_db,
                          QStringLiteral("SELECT t.OWNERTYPE, b.ISCODEGROUP, upper(b.BUSINESSTYPE) FROM OS_TABLE t"
                                         " JOIN OS_BUSINESS b ON b.BUSINESSTYPE=t.BUSINESSTYPE WHERE upper(t.NAME)=?"),
                          {m_table});
    // A name with no row and a table whose business is not a code group (ISCODEGROUP 0) get the
    // same "does not exist" refusal.
    if (!q.next() || q.value(1).toInt() == 0)
        throw ECodeRefused(QStringLiteral("代码集%1不存在！").arg(m_table));
    const QString group = q.value(2).toString().trimmed();
    // Only owner otSelf passes, and the group is compared upper-cased, so the gb and zb groups are
    // refused too.
    if (q.value(0).toString().trimmed() != QLatin1String("otSelf") || group == QLatin1String("GB")
        || group == QLatin1String("ZB"))
        throw ECodeRefused(QStringLiteral("代码集%1不是本单位自建的代码集，不能维护！").arg(m_table));
}

QList<TCodeRow> TCodeTableEditor::Codes() const
{
    // The CASE turns CODE_LEAF "1"/"0" into display text; any other value yields NULL and becomes
    // an empty string in the row.
    QSqlQuery q = ExecSql(m_db,
                          QStringLiteral("SELECT CODE,CODE_NAME,CODE_ABR1,CODE_ABR2,CASE WHEN CODE_LEAF='1' THEN '是' "
                                         "WHEN CODE_LEAF='0' THEN '否' END,"
                                         "CODE_LEVEL,SUP_CODE,ININO,INVALID FROM %1 ORDER BY ININO,CODE")
                              .arg(m_table));
    QList<TCodeRow> rows;
    while (q.next()) {
        auto text = [&](int i) { return q.value(i).toString().trimmed(); };
        // The nine columns are trimmed and taken in select-list order, which is the field order of
        // TCodeRow.
        rows.append({text(0), text(1), text(2), text(3), text(4), text(5), text(6), text(7), text(8)});
    }
    return rows;
}

bool TCodeTableEditor::codeExists(const QString& code) const
{
    // Exact match with no trimming; the callers trim the code before asking.
    return QueryHasRows(m_db, QStringLiteral("SELECT 1 FROM %1 WHERE CODE=?").arg(m_table), {code});
}

bool TCodeTableEditor::HasChildren(const QString& code) const
{
    // Public and, unlike DeleteCode, does not trim its argument.
    return QueryHasRows(m_db, QStringLiteral("SELECT 1 FROM %1 WHERE SUP_CODE=?").arg(m_table), {code});
}

QString TCodeTableEditor::CheckEntry(TCodeEntry& entry, bool isNew) const
{
    // All five texts are trimmed in the caller's entry, so what is checked is exactly what AddCode
    // and UpdateCode then store.
    entry.Code = entry.Code.trimmed();
    entry.Name = entry.Name.trimmed();
    entry.Abbr2 = entry.Abbr2.trimmed();
    entry.SupCode = entry.SupCode.trimmed();
    entry.SortNo = entry.SortNo.trimmed();
    if (entry.Code.isEmpty())
        return QStringLiteral("代码项编号不能为空！请检查！");
    if (entry.Name.isEmpty())
        return QStringLiteral("代码项名称不能为空！请检查！");
    // Lengths count QString characters, so a nine-character code is refused against the limit of
    // 8.
    if (entry.Code.size() > kCodeSize)
        return QStringLiteral("代码项编号不能超过%1个字符！请检查！").arg(kCodeSize);
    if (entry.Name.size() > kNameSize)
        return QStringLiteral("代码项名称不能超过%1个字符！请检查！").arg(kNameSize);
    // Defaulting before the pattern check lets an empty sort number pass as "1".
    if (entry.SortNo.isEmpty())
        entry.SortNo = QStringLiteral("1");
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,15}$"));
    if (!digits.match(entry.SortNo).hasMatch())
        return QStringLiteral("代码项序号内容为数字，请输入数字！");

    if (isNew && codeExists(entry.Code))
        return QStringLiteral("代码项编号为：%1 已经存在！不能重复！请检查！").arg(entry.Code);
    if (!isNew && !codeExists(entry.Code))
        return QStringLiteral("代码项编号为：%1 不存在！请检查！").arg(entry.Code);
    // Excluding the entry's own code lets an update keep its unchanged name. The same rule stops
    // an added code from reusing any existing name.
    if (QueryHasRows(m_db, QStringLiteral("SELECT 1 FROM %1 WHERE CODE_NAME=? AND CODE<>?").arg(m_table),
                     {entry.Name, entry.Code}))
        return QStringLiteral("代码项名称为：%1 已经存在！不能重复！请检查！").arg(entry.Name);

    if (!entry.SupCode.isEmpty()) {
        if (!codeExists(entry.SupCode))
            return QStringLiteral("上级代码：%1 不存在！请检查！").arg(entry.SupCode);
        // Walking up from the new parent must never reach the code itself,
        // or the code and its branch would leave the tree.
        QString ancestor = entry.SupCode;
        // Example: A is at the top, B lies under A and C under B. Moving A under C walks C, then
        // B, then A, meets the code itself and is refused. The walk ends when a parent reads as
        // empty; 1000 steps bound it if the stored parents form a loop that does not pass through
        // the code.
        for (int depth = 0; !ancestor.isEmpty() && depth < 1000; ++depth) {
            if (ancestor == entry.Code)
                return QStringLiteral("上级代码不能是本代码项或其下级代码！请检查！");
            ancestor = QueryValue(m_db, QStringLiteral("SELECT SUP_CODE FROM %1 WHERE CODE=?").arg(m_table), {ancestor})
                           .toString()
                           .trimmed();
        }
    }
    // An empty string means the entry may be stored.
    return {};
}

void TCodeTableEditor::AddCode(TCodeEntry entry)
{
    // The entry is taken by value, so CheckEntry trims and defaults a copy, not the caller's
    // object.
    TTransaction transaction(m_db);
    // No one else changes the codes between the checks and the insert.
    ExecSql(m_db, QStringLiteral("LOCK TABLE %1 IN EXCLUSIVE MODE").arg(m_table));
    // Checking after the lock keeps the code and name uniqueness true until the insert commits.
    const QString problem = CheckEntry(entry, true);
    if (!problem.isEmpty())
        throw ECodeRefused(problem);
    // CODE_ABR1 is always the cut name, and CODE_ABR2 is Abbr2 or else the name. ININO gets a
    // number ("12" becomes 12.0). CODE_SPELLING holds the name's pinyin initials cut to 100
    // characters, and CODE_LEVEL is not written.
    ExecSql(m_db,
            QStringLiteral(
                "INSERT INTO %1 (CODE,CODE_NAME,CODE_ABR1,CODE_ABR2,SUP_CODE,ININO,CODE_LEAF,INVALID,CODE_SPELLING)"
                " VALUES (?,?,?,?,?,?,?,?,?)")
                .arg(m_table),
            {entry.Code, entry.Name, entry.Name.left(kAbbrSize),
             (entry.Abbr2.isEmpty() ? entry.Name : entry.Abbr2).left(kAbbrSize), TextValue(entry.SupCode),
             entry.SortNo.toDouble(), flagText(entry.Leaf), flagText(entry.InUse),
             PinyinTableOf(m_db).Initials(entry.Name).left(kSpellingSize)});
    transaction.commit();
    // Dropped only after commit, so a refused or failed change leaves the cached lookup source as
    // it was.
    DropLookupSource(m_table);
}

// CODE only selects the row and is never changed. CheckEntry with isNew false has already refused
// a code that does not exist.
void TCodeTableEditor::UpdateCode(TCodeEntry entry)
{
    TTransaction transaction(m_db);
    ExecSql(m_db, QStringLiteral("LOCK TABLE %1 IN EXCLUSIVE MODE").arg(m_table));
    const QString problem = CheckEntry(entry, false);
    if (!problem.isEmpty())
        throw ECodeRefused(problem);
    ExecSql(
        m_db,
        QStringLiteral(
            "UPDATE %1 SET CODE_NAME=?,CODE_ABR1=?,CODE_ABR2=?,SUP_CODE=?,ININO=?,CODE_LEAF=?,INVALID=?,CODE_SPELLING=?"
            " WHERE CODE=?")
            .arg(m_table),
        {entry.Name, entry.Name.left(kAbbrSize), (entry.Abbr2.isEmpty() ? entry.Name : entry.Abbr2).left(kAbbrSize),
         TextValue(entry.SupCode), entry.SortNo.toDouble(), flagText(entry.Leaf), flagText(entry.InUse),
         PinyinTableOf(m_db).Initials(entry.Name).left(kSpellingSize), entry.Code});
    transaction.commit();
    DropLookupSource(m_table);
}

// Looks at every OS_LOOKUP row that draws from this table, skipping computed items (non-empty
// COMPUTESQL). It returns the message for the first set and item, in SOURCETABLE, SOURCEFIELD
// order, whose records hold the code, or "" when none does.
QString TCodeTableEditor::usedByRecords(const QString& code) const
{
    // Every stored item that takes its codes from this table.
    QSqlQuery items = ExecSql(
        m_db,
        QStringLiteral(
            "SELECT l.SOURCETABLE,l.SOURCEFIELD,COALESCE(t.CAPTION,''),COALESCE(f.CAPTION,'') FROM OS_LOOKUP l"
            " JOIN OS_FIELD f ON upper(f.TABLENAME)=upper(l.SOURCETABLE) AND upper(f.FIELDNAME)=upper(l.SOURCEFIELD)"
            " AND COALESCE(f.COMPUTESQL,'')=''"
            " LEFT JOIN OS_TABLE t ON upper(t.NAME)=upper(l.SOURCETABLE)"
            " WHERE upper(l.FROMTABLE)=? ORDER BY l.SOURCETABLE,l.SOURCEFIELD"),
        {m_table});
    // Read to the end before the next statement: a forward-only result
    // loses its rows when the connection runs another query.
    struct TUse {
        QString set, item, setCaption, itemCaption;
    };
    QList<TUse> uses;
    while (items.next())
        uses.append({items.value(0).toString().trimmed(), items.value(1).toString().trimmed(),
                     items.value(2).toString().trimmed(), items.value(3).toString().trimmed()});
    // Frees the result before the per-item queries below run on the same connection.
    items.finish();
    for (const TUse& use : uses) {
        const QString& set = use.set;
        const QString& item = use.item;
        // Set and item names are spliced into the next SQL text, so a name that is not a valid
        // identifier is skipped rather than queried.
        if (!IsValidIdentifier(set) || !IsValidIdentifier(item))
            continue;
        // Metadata of a table or column that was never made holds no records.
        if (!QueryHasRows(m_db,
                          QStringLiteral("SELECT 1 FROM information_schema.columns WHERE table_schema='public'"
                                         " AND table_name=lower(?) AND column_name=lower(?)"),
                          {set, item}))
            continue;
        // LIMIT 1 is enough because one record is all it takes to refuse the delete.
        if (QueryHasRows(m_db,
                         QStringLiteral("SELECT 1 FROM %1 WHERE %2=? LIMIT 1")
                             .arg(CheckedIdentifier(set), CheckedIdentifier(item)),
                         {code})) {
            const QString& setCaption = use.setCaption;
            const QString& itemCaption = use.itemCaption;
            // Captions are shown where present, falling back to the names, followed by the
            // upper-cased SET.ITEM.
            return QStringLiteral("代码项：%1 仍被“%2”的“%3”(%4.%5)使用，不能删除！")
                .arg(code, setCaption.isEmpty() ? set : setCaption, itemCaption.isEmpty() ? item : itemCaption,
                     set.toUpper(), item.toUpper());
        }
    }
    return {};
}

void TCodeTableEditor::DeleteCode(const QString& code)
{
    // Trimmed once here, since codeExists and HasChildren compare exactly.
    const QString key = code.trimmed();
    TTransaction transaction(m_db);
    ExecSql(m_db, QStringLiteral("LOCK TABLE %1 IN EXCLUSIVE MODE").arg(m_table));
    if (!codeExists(key))
        throw ECodeRefused(QStringLiteral("代码项编号为：%1 不存在！请检查！").arg(key));
    // Only leaves go: for A with child B, B must be deleted first.
    if (HasChildren(key))
        throw ECodeRefused(QStringLiteral("只能删除叶结点！"));
    const QString usedBy = usedByRecords(key);
    if (!usedBy.isEmpty())
        throw ECodeRefused(usedBy);
    // The delete itself runs inside the locked transaction, after all three checks.
    TStructureDBManager(m_db).DeleteCode(m_table, key);
    transaction.commit();
    DropLookupSource(m_table);
}
