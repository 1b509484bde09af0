/*
 * Keeps the list of received packages in SYS_DATARECEIVE_INFO. Enter records a package as not
 * imported, keyed by FullName, so a package sent again replaces its earlier row. MarkImported
 * moves a row to imported at most once. RecordImported adds rows with FLAG '1', which Rows and
 * History leave out because they read only FLAG '0'. NewerReceived and NewestImportedDate find the
 * latest SENDDATE for an organization and data type.
 */
#include "common/delivery/ReceivedList.h"

#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"
#include "common/package/PackageInfo.h"

#include <QDate>

namespace ReceivedList {

namespace {

// The column order here fixes the indexes 0 to 7 that rowsOf reads.
const QString kColumns =
    QStringLiteral("SELECT ID, FULLNAME, PACKAGESTATUS, DATATYPE, ORGCODE, SENDDATE, SIGNER, SIGNSTATE "
                   "FROM SYS_DATARECEIVE_INFO ");

QList<TRow> rowsOf(QSqlQuery q)
{
    QList<TRow> rows;
    while (q.next()) {
        TRow r;
        r.id = q.value(0).toLongLong();
        r.fullName = q.value(1).toString();
        r.status = q.value(2).toString();
        r.dataType = q.value(3).toString();
        r.orgCode = q.value(4).toString();
        r.sendDate = q.value(5).toString();
        r.signer = q.value(6).toString();
        r.signState = q.value(7).toString();
        rows << r;
    }
    return rows;
}

// Gives the RECEIVEDATE that MarkImported and RecordImported store.
QString today() { return QDate::currentDate().toString(QStringLiteral("yyyyMMdd")); }

} // namespace

QString FullName(const TPackageInfo& info)
{
    // Four fields are joined by underscores: name X, code 001, type T and date D give "X_001_T_D".
    // The same four values always give the same key.
    return info.OrgName + u'_' + info.OrgCode + u'_' + info.DataType + u'_' + info.SendDate;
}

void Enter(const QSqlDatabase& db, const TPackageInfo& info, const QString& signer, const QString& signState)
{
    const QString fullName = FullName(info);
    // The delete and the insert commit together, so the old row and the new one never both appear.
    TTransaction transaction(db);
    // This also removes any row that has no full name.
    ExecSql(db, QStringLiteral("DELETE FROM SYS_DATARECEIVE_INFO WHERE FULLNAME = ? OR FULLNAME IS NULL"), {fullName});
    ExecSql(db,
            QStringLiteral("INSERT INTO SYS_DATARECEIVE_INFO (ORGNAME, ORGCODE, DATATYPE, SENDDATE, REPORTPERIOD, "
                           "PACKAGESTATUS, FULLNAME, SIGNER, SIGNSTATE) VALUES (?, ?, ?, ?, ?, ?, ?, coalesce(?, ''), "
                           "coalesce(?, ''))"),
            {info.OrgName, info.OrgCode, info.DataType, info.SendDate, info.ReportPeriod, NotImported, fullName, signer,
             signState});
    transaction.commit();
}

QString NewerReceived(const QSqlDatabase& db, const TPackageInfo& info)
{
    const QString newest =
        QueryValue(db,
                   QStringLiteral("SELECT max(SENDDATE) FROM SYS_DATARECEIVE_INFO WHERE ORGCODE = ? AND DATATYPE = ?"),
                   {info.OrgCode, info.DataType})
            .toString();
    // The dates are compared as text. With no rows, max gives an empty value, and the result is
    // empty.
    return newest > info.SendDate.trimmed() ? newest : QString();
}

QList<TRow> Rows(const QSqlDatabase& db, TFilter filter)
{
    QString sql = kColumns + QStringLiteral("WHERE FLAG = '0'");
    QVariantList binds;
    // All adds no status condition. Otherwise Imported or NotImported is bound as a value.
    if (filter != TFilter::All) {
        sql += QStringLiteral(" AND PACKAGESTATUS = ?");
        binds << (filter == TFilter::Imported ? Imported : NotImported);
    }
    return rowsOf(ExecSql(db, sql + QStringLiteral(" ORDER BY ID"), binds));
}

QList<TRow> History(const QSqlDatabase& db, const QString& orgCode)
{
    return rowsOf(ExecSql(db, kColumns + QStringLiteral("WHERE ORGCODE = ? AND FLAG = '0' ORDER BY ID"), {orgCode}));
}

qint64 NewestImportedId(const QList<TRow>& rows)
{
    // A list without any imported row gives 0.
    qint64 id = 0;
    for (const TRow& r : rows)
        if (r.status == Imported && r.id > id)
            id = r.id;
    return id;
}

void MarkImported(const QSqlDatabase& db, qint64 id)
{
    // The row is locked by the update until the transaction ends, so of two
    // imports of one package the second finds it imported.
    const QSqlQuery q = ExecSql(
        db,
        QStringLiteral(
            "UPDATE SYS_DATARECEIVE_INFO SET PACKAGESTATUS = ?, RECEIVEDATE = ? WHERE ID = ? AND PACKAGESTATUS = ?"),
        {Imported, today(), id, NotImported});
    // No row is updated when the id is gone or the package is already Imported. Both cases throw
    // AlreadyImportedText.
    if (q.numRowsAffected() != 1)
        throw EVarnelError(AlreadyImportedText);
}

void Remove(const QSqlDatabase& db, qint64 id)
{
    ExecSql(db, QStringLiteral("DELETE FROM SYS_DATARECEIVE_INFO WHERE ID = ?"), {id});
}

void RecordImported(const QSqlDatabase& db, const QString& orgName, const QString& orgCode, const QString& dataType,
                    const QString& sendDate, const QString& fullName)
{
    // Name and code are cut to 200 characters, the send date to 20 and the full name to 600 before
    // binding. dataType is not cut.
    ExecSql(db,
            QStringLiteral("INSERT INTO SYS_DATARECEIVE_INFO (ORGNAME, ORGCODE, DATATYPE, SENDDATE, PACKAGESTATUS, "
                           "FULLNAME, RECEIVEDATE, FLAG) VALUES (?, ?, ?, ?, ?, ?, ?, '1')"),
            {TextValue(orgName.left(200)), TextValue(orgCode.left(200)), dataType, TextValue(sendDate.left(20)),
             Imported, TextValue(fullName.left(600)), today()});
}

QString NewestImportedDate(const QSqlDatabase& db, const QString& orgCode, const QStringList& dataTypes)
{
    // An empty list returns before any query is built, since the IN clause would be empty.
    if (dataTypes.isEmpty())
        return {};
    QStringList marks;
    QVariantList binds{orgCode, Imported};
    // There is one placeholder per type: two types give IN (?, ?), bound as code, Imported, t1,
    // t2.
    for (const QString& t : dataTypes) {
        marks << QStringLiteral("?");
        binds << t;
    }
    return QueryValue(db,
                      QStringLiteral("SELECT max(SENDDATE) FROM SYS_DATARECEIVE_INFO WHERE ORGCODE = ? AND "
                                     "PACKAGESTATUS = ? AND DATATYPE IN (%1)")
                          .arg(marks.join(QStringLiteral(", "))),
                      binds)
        .toString();
}

} // namespace ReceivedList
