/*
 * Lists the log's users, reads LOGINFO entries by date range and user, exports them to a
 * spreadsheet, and clears the log. QueryLog returns every column as text under upper-case names.
 * ExportLog writes those names as the first sheet row, with each log row below. ClearLog deletes
 * all entries inside a logged action and notes how many were removed.
 */
#include "client/records/LogView.h"

#include "client/records/LoggedAction.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/User.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"
#include "common/system/FileReplacement.h"

#include <QFile>
#include <QSqlRecord>

#include <xlsxwriter.h>

QList<QPair<QString, QString>> LogUserChoices(const QSqlDatabase& db)
{
    QList<QPair<QString, QString>> users;
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT USERNAME, USERLOG FROM SYS_OPERATE ORDER BY ORDERNUM, USERLOG"));
    while (q.next())
        users.append({q.value(0).toString(), q.value(1).toString()});
    return users;
}

TLogTable QueryLog(const QSqlDatabase& db, const QDate& from, const QDate& to, const QString& userLog)
{
    // LOGTIME is text such as "YYYY-MM-DD HH24:MI:SS:MS". Its first 19 characters drop the
    // milliseconds, so the value can be cast to a date. Both range ends are inclusive.
    QString sql = QStringLiteral(
        "SELECT LOGINFO.*, SYS_OPERATE.USERNAME FROM LOGINFO LEFT JOIN SYS_OPERATE ON LOGINFO.LOGUSER = "
        "SYS_OPERATE.USERLOG "
        "WHERE CAST(SUBSTRING(LOGTIME, 1, 19) AS date) >= ? AND CAST(SUBSTRING(LOGTIME, 1, 19) AS date) <= ?");
    QVariantList binds{from, to};
    // kAllLogUsers skips the user condition. Because of the LEFT JOIN, entries whose user has no
    // SYS_OPERATE row are still listed, with an empty USERNAME.
    if (userLog != QLatin1String(kAllLogUsers)) {
        sql += QStringLiteral(" AND LOGUSER = ?");
        binds << userLog;
    }
    sql += QStringLiteral(" ORDER BY LOGTIME");
    QSqlQuery q = ExecSql(db, sql, binds);
    TLogTable table;
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i)
        table.Columns << rec.fieldName(i).toUpper();
    while (q.next()) {
        QStringList row;
        for (int i = 0; i < rec.count(); ++i)
            row << q.value(i).toString();
        table.Rows << row;
    }
    return table;
}

void ExportLog(const TLogTable& table, const QString& path)
{
    // Written beside the target, which it replaces when complete.
    TFileReplacement replacement(path);
    const QByteArray file = QFile::encodeName(replacement.TemporaryPath());
    lxw_workbook* book = workbook_new(file.constData());
    if (!book)
        throw EFOpenError(QStringLiteral("不能创建文件“%1”。").arg(path));
    lxw_worksheet* sheet = workbook_add_worksheet(book, "LOGINFO");
    auto put = [sheet](int r, int c, const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), utf8.constData(), nullptr);
    };
    // Row 0 holds the column names, so log row r is written to sheet row r + 1.
    for (int c = 0; c < table.Columns.size(); ++c)
        put(0, c, table.Columns.at(c));
    for (int r = 0; r < table.Rows.size(); ++r)
        for (int c = 0; c < table.Rows.at(r).size(); ++c)
            put(r + 1, c, table.Rows.at(r).at(c));
    // A failed close throws before Commit, so the replacement of the target is never committed.
    if (workbook_close(book) != LXW_NO_ERROR)
        throw EFOpenError(QStringLiteral("不能写入文件“%1”。").arg(path));
    replacement.Commit();
}

void ClearLog(const QSqlDatabase& db, const TUser& user)
{
    // A non-system user is refused before anything is deleted.
    if (!user.IsSystemUser)
        throw EVarnelError(QStringLiteral("只有系统管理员可以清空日志！"));
    TLoggedAction action(db);
    QSqlQuery q = ExecSql(db, QStringLiteral("DELETE FROM LOGINFO"));
    const int cleared = q.numRowsAffected();
    // The count of deleted rows goes into the entry's old value, for example "[清除条数:42]". The
    // entry is noted only when the system is not single-user; the action is committed in both
    // cases.
    if (!SystemInfo().isSingle()) {
        TLogEntry entry;
        entry.LogTime = QDateTime::currentDateTime();
        entry.LogUser = user.UserLog;
        entry.LogOperate = QStringLiteral("系统管理");
        entry.LogAction = QStringLiteral("清空日志");
        entry.LogTarget = QStringLiteral("系统日志");
        entry.LogTable = QStringLiteral("LOGINFO");
        entry.LogTableCaption = QStringLiteral("系统日志");
        entry.LogOldValue = QStringLiteral("[清除条数:%1]").arg(cleared);
        action.note(entry);
    }
    action.commit();
}
