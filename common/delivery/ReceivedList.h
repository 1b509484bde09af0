#pragma once
// The list of received packages (SYS_DATARECEIVE_INFO): the one place that
// reads and writes it. The receiver enters each package it stores with the
// status "未入库"; an import marks its row "已入库" inside the import's own
// transaction; the windows list, show the history of and clear rows.

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class TPackageInfo;

namespace ReceivedList {

inline const QString NotImported = QStringLiteral("未入库");
inline const QString Imported = QStringLiteral("已入库");
// Why a package already imported is not imported again.
inline const QString AlreadyImportedText = QStringLiteral("数据已经接收,不可重复接收!");

enum class TFilter { All, NotImported, Imported };

struct TRow {
    qint64 id = 0;
    QString fullName;
    QString status;
    QString dataType;
    QString orgCode;
    QString sendDate;
    QString signer; // the signing key's fingerprint, empty when unsigned
    QString signState; // "已确认", "首次信任", "未签名" (empty: entered before signatures)
};

// OrgName + "_" + OrgCode + "_" + DataType + "_" + SendDate: the stored
// package's file name without its extension.
QString FullName(const TPackageInfo& info);

// Enters a received package with the status "未入库", replacing the row of a
// package with the same full name (and rows without one), in one
// transaction. Throws EDatabaseError.
// signer and signState: as the receiver judged its signature.
void Enter(const QSqlDatabase& db, const TPackageInfo& info, const QString& signer = {}, const QString& signState = {});

// The send date of the newest package of the same organization and kind
// already in the list when it is later than the package's; otherwise empty.
QString NewerReceived(const QSqlDatabase& db, const TPackageInfo& info);

// The rows shown in the received list (FLAG '0'), oldest first.
QList<TRow> Rows(const QSqlDatabase& db, TFilter filter);
// One organization's packages in the order they arrived, oldest first.
QList<TRow> History(const QSqlDatabase& db, const QString& orgCode);
// The id of the newest imported row, 0 when none.
qint64 NewestImportedId(const QList<TRow>& rows);

// The row's package was imported (call inside the import's transaction).
// Throws EVarnelError (AlreadyImportedText) when the row is gone or no longer
// "未入库": an import that ran meanwhile must not be doubled, so the caller's
// transaction is to be rolled back.
void MarkImported(const QSqlDatabase& db, qint64 id);
void Remove(const QSqlDatabase& db, qint64 id);

// Records an imported package in the history of imports:
// the row is kept out of the received list (FLAG '1') but counts for the
// newest imported date. Texts are cut to their columns' lengths.
void RecordImported(const QSqlDatabase& db, const QString& orgName, const QString& orgCode, const QString& dataType,
                    const QString& sendDate, const QString& fullName);

// The send date of the newest imported package of the organization among
// the given kinds; empty when none.
QString NewestImportedDate(const QSqlDatabase& db, const QString& orgCode, const QStringList& dataTypes);

} // namespace ReceivedList
