#pragma once
// Which signed packages this installation takes. Each sending organization
// has at most one pinned signing key (SYS_PACKAGE_SIGNER, shared by the
// receiver and every client of the installation): entered by the
// administrator from the fingerprint the sender's administrator reads out,
// or pinned by the first signed package of the organization that arrives.
// A package whose signature does not verify, or that is signed by another
// key than the one pinned for its organization, is refused; an unsigned one
// is taken and marked "未签名", unless the installation demands signatures.

#include "common/delivery/PackageSignature.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace PackageTrust {

// The trust states shown in the received list.
inline const QString Unsigned = QStringLiteral("未签名");
inline const QString PinnedKey = QStringLiteral("已确认");
inline const QString FirstReceipt = QStringLiteral("首次信任");
// A valid signature by a key pinned for no organization (an archive that
// names no sending organization pins nothing).
inline const QString UnknownKey = QStringLiteral("未确认");

// Why a package whose signature does not verify is refused.
inline const QString BadSignatureReason =
    QStringLiteral("数据包的签名不符（数据包在签名后被改动，或签名不是发送方所作），不予接收。");

struct TVerdict {
    bool refused = false;
    QString reason; // why it is refused
    QString fingerprint; // the signer's; empty when unsigned
    QString state; // Unsigned, PinnedKey, FirstReceipt or UnknownKey (empty when refused)
    QStringList pinnedFor; // JudgeUnnamed: the organizations the key is pinned for
};

// Judges a package of the organization by its signature check; a valid
// signature of an organization without a pin pins its key (in the caller's
// transaction when there is one). Throws EDatabaseError.
TVerdict Judge(const QSqlDatabase& db, const QString& orgCode, const TSignatureCheck& check);

// The organization whose key signs the package: the one it is about, but
// for a returned package the superior that returns it (the code less its
// last part). Empty for a backup, which is the installation's own and is
// judged by no pin.
QString SendingOrganization(const TPackageInfo& info);

// Judge for the package's sending organization; a backup is refused only
// when its signature does not verify.
TVerdict JudgePackage(const QSqlDatabase& db, const TPackageInfo& info, const TSignatureCheck& check);

// Checks the package's signature, reading the archive once and digesting
// each data file as it is read (nothing is unpacked to disk). Throws
// EPackageError when it cannot be unpacked.
TSignatureCheck CheckPackageFile(const QString& packagePath, const QString& password);

// CheckPackageFile and JudgePackage.
TVerdict JudgePackageFile(const QSqlDatabase& db, const QString& packagePath, const QString& password);

// An archive that names no sending organization (the report and analysis
// template archives): the signature proves only that the archive is as the
// holder of the key packed it. Refused when the signature does not verify,
// or when it is unsigned and the installation demands signatures; otherwise
// the state says whose key it is: PinnedKey when the key is pinned for an
// organization (pinnedFor), UnknownKey when for none, or Unsigned. Nothing
// is pinned. Throws EDatabaseError.
TVerdict JudgeUnnamed(const QSqlDatabase& db, const TSignatureCheck& check);

// The line that tells the user who signed: "签名：未签名",
// "签名密钥指纹：… （已确认，党组织 001 的密钥）", "签名密钥指纹：… （未确认的密钥）",
// "签名密钥指纹：… （首次信任）", or the reason of a refusal.
QString TrustText(const TVerdict& verdict);

struct TPin {
    QString orgCode;
    QString fingerprint;
    QString source; // "admin" or "first"
    QString pinnedAt;
};

// "xxxx-xxxx-xxxx-xxxx-xxxx" from a fingerprint as typed (dashes, spaces and
// case do not matter); empty when it is not 20 hexadecimal digits.
QString NormalFingerprint(const QString& typed);

// The administrator pins the key of the organization by its fingerprint,
// replacing the pin it had. Throws EVarnelError when the fingerprint or the
// code is not well formed.
void Pin(const QSqlDatabase& db, const QString& orgCode, const QString& fingerprint);
void Unpin(const QSqlDatabase& db, const QString& orgCode);
QList<TPin> Pins(const QSqlDatabase& db);

bool SignaturesRequired(const QSqlDatabase& db);
void SetSignaturesRequired(const QSqlDatabase& db, bool required);

} // namespace PackageTrust
