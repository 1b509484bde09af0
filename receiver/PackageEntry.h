#pragma once
// What the receiver does with a received file, whichever way it came (a
// connection of a sender or the message queue): the checks of its name and
// size, and the entry of a stored package in the received list.

#include "common/delivery/PackageTrust.h"

#include <QSqlDatabase>
#include <QString>

#include <functional>

class TPackageInfo;

namespace PackageEntry {

// The refusal for a file name the receiver does not store under; empty when
// it may.
QString NameProblem(const QString& name);
// The refusal for a file larger than maxFileSize; empty when it is not.
QString SizeProblem(const QString& name, qint64 size, qint64 maxFileSize);

// Enters a stored package in the received list with the status "未入库",
// replacing the row of the package with the same full name. An older
// package than one already received is entered too (the import asks before
// it puts older records over newer ones), with a warning given to log.
// Throws EVarnelError.
// signer and signState: as the package's signature was judged.
void Enter(const QSqlDatabase& db, const TPackageInfo& info, const std::function<void(const QString&)>& log,
           const QString& signer = {}, const QString& signState = {});

// Checks the signature of the stored package at path (unpacked with the
// archive password into a private scratch folder), judges it by the pins of
// this installation and, unless it is refused, enters it as Enter does with
// its signer and trust state, in one transaction (the first signed package
// of an organization pins its key). A package that cannot be unpacked is
// refused. Throws EVarnelError when the database fails.
PackageTrust::TVerdict Admit(const QSqlDatabase& db, const QString& path, const TPackageInfo& info,
                             const QString& password, const std::function<void(const QString&)>& log);

// Whether the received list holds a row of the package (by its full name).
bool Listed(const QSqlDatabase& db, const TPackageInfo& info);

} // namespace PackageEntry
