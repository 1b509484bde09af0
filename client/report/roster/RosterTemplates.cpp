/*
 * Changes the roster templates stored in PT_STANDARD and their columns in PT_STANDARDCOL. Each
 * function opens a TLoggedAction, notes a design-change entry naming the kind's caption and the
 * template, runs its statements and commits last, so a throw before the end never reaches the
 * commit.
 */
#include "client/report/roster/RosterTemplates.h"

#include "client/records/LoggedAction.h"
#include "client/records/OperationLog.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

QString AddRosterTemplate(const QSqlDatabase& db, const QString& kind, const QString& title)
{
    // The title is trimmed first, so a title of blanks only counts as empty and is refused before
    // anything is written.
    const QString name = title.trimmed();
    if (name.isEmpty())
        throw EVarnelError(QStringLiteral("模板名称不能为空！"));
    TLoggedAction action(db);
    action.note(DesignChangeEntry(QStringLiteral("PT_STANDARD"), RosterKindCaption(kind) + QStringLiteral("模板"),
                                  QStringLiteral("增加记录"), name));
    // Classes made here are "T" and a number; the shipped ones keep theirs.
    ExecSql(db, QStringLiteral("LOCK TABLE PT_STANDARD IN SHARE ROW EXCLUSIVE MODE"));
    // The lock mode conflicts with itself, so two adds run one after the other and cannot read the
    // same maximum; e.g. classes T3 and T12 give T13, and none gives T1, while the nine-digit
    // limit keeps the integer cast in range.
    const QString templateClass =
        QueryValue(db,
                   QStringLiteral("SELECT 'T' || (COALESCE(MAX(substr(STDDCLASS, 2)::integer), 0) + 1) "
                                  "FROM PT_STANDARD WHERE STDDCLASS ~ '^T[0-9]{1,9}$'"))
            .toString();
    // Its SORTID is the kind's highest plus 10, or 10 for the kind's first template.
    ExecSql(db,
            QStringLiteral("INSERT INTO PT_STANDARD (STDDCLASS, TYPE, TITLE, SORTID) SELECT ?, ?, ?, "
                           "COALESCE(MAX(SORTID), 0) + 10 FROM PT_STANDARD WHERE TYPE = ?"),
            {templateClass, kind, name, kind});
    action.commit();
    return templateClass;
}

void DeleteRosterTemplate(const QSqlDatabase& db, const QString& templateClass)
{
    TLoggedAction action(db);
    const QString kind =
        QueryValue(db, QStringLiteral("SELECT TYPE FROM PT_STANDARD WHERE STDDCLASS = ?"), {templateClass}).toString();
    action.note(DesignChangeEntry(QStringLiteral("PT_STANDARD"), RosterKindCaption(kind) + QStringLiteral("模板"),
                                  QStringLiteral("删除记录"), templateClass));
    ExecSql(db, QStringLiteral("DELETE FROM PT_STANDARD WHERE STDDCLASS = ?"), {templateClass});
    action.commit();
}

void SaveRosterColumns(const QSqlDatabase& db, const QString& templateClass, const QList<TRosterColumn>& columns)
{
    TLoggedAction action(db);
    // FOR UPDATE holds the template row until commit, so a concurrent delete or save of it waits;
    // a missing row gives an empty kind and the save is refused.
    const QString kind =
        QueryValue(db, QStringLiteral("SELECT TYPE FROM PT_STANDARD WHERE STDDCLASS = ? FOR UPDATE"), {templateClass})
            .toString();
    if (kind.isEmpty())
        throw EVarnelError(QStringLiteral("模板不存在，无法保存！"));
    action.note(DesignChangeEntry(QStringLiteral("PT_STANDARD"), RosterKindCaption(kind) + QStringLiteral("模板"),
                                  QStringLiteral("修改记录"), templateClass));
    // The columns are replaced wholesale, numbered 1, 2, 3… in list order with OrderBy stored as
    // "1" or "0"; an empty list leaves the template without columns.
    ExecSql(db, QStringLiteral("DELETE FROM PT_STANDARDCOL WHERE STDDCLASS = ?"), {templateClass});
    int sort = 0;
    for (const TRosterColumn& c : columns)
        ExecSql(db,
                QStringLiteral("INSERT INTO PT_STANDARDCOL (STDDCLASS, CAPTION, TABLENAME, FIELDNAME, SORTID, ORDERBY) "
                               "VALUES (?, ?, ?, ?, ?, ?)"),
                {templateClass, c.Caption, c.Table, c.Field, ++sort,
                 c.OrderBy ? QStringLiteral("1") : QStringLiteral("0")});
    action.commit();
}
