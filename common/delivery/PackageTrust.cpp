/*
 * Decides whether a received package is taken. Its signature check is matched against the key
 * pinned for its sending organization in SYS_PACKAGE_SIGNER and against the REQUIRESIGNED setting.
 * JudgePackage finds the sender with SendingOrganization and passes named packages to Judge, which
 * may pin a key on first receipt. JudgeUnnamed only looks up the organizations a key is pinned
 * for. TrustText turns any verdict into the user's line, and Pin, Unpin and Pins let the
 * administrator manage pins directly.
 */
#include "common/delivery/PackageTrust.h"

#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"
#include "common/package/PackageError.h"
#include "common/package/PackageInfo.h"
#include "common/package/PackageKinds.h"

#include <QRegularExpression>

namespace PackageTrust {

namespace {

QString pinnedFingerprint(const QSqlDatabase& db, const QString& orgCode)
{
    // An organization without a row yields an empty string, which Judge treats as not pinned.
    return QueryValue(db, QStringLiteral("SELECT FINGERPRINT FROM SYS_PACKAGE_SIGNER WHERE ORGCODE = ?"), {orgCode})
        .toString();
}

} // namespace

TVerdict Judge(const QSqlDatabase& db, const QString& orgCode, const TSignatureCheck& check)
{
    TVerdict verdict;
    const QString code = orgCode.trimmed();
    switch (check.status) {
    case TSignatureCheck::Status::Invalid:
        // Invalid is refused whatever the pins say. The fingerprint is kept when the entry named a
        // key.
        verdict.refused = true;
        verdict.fingerprint = check.fingerprint;
        verdict.reason = BadSignatureReason;
        return verdict;
    case TSignatureCheck::Status::Unsigned:
        // An unsigned package is refused only when the installation requires signatures. Nothing
        // is pinned either way.
        if (SignaturesRequired(db)) {
            verdict.refused = true;
            verdict.reason = QStringLiteral("数据包未签名，本安装只接收签名的数据包，不予接收。");
        } else {
            verdict.state = Unsigned;
        }
        return verdict;
    case TSignatureCheck::Status::Valid: break;
    }
    verdict.fingerprint = check.fingerprint;
    QString pinned = pinnedFingerprint(db, code);
    if (pinned.isEmpty()) {
        // Two receipts at once: the first one's key is pinned, the other
        // is judged against it.
        const int inserted =
            ExecSql(db,
                    QStringLiteral("INSERT INTO SYS_PACKAGE_SIGNER (ORGCODE, FINGERPRINT, PUBLICKEY, SOURCE) "
                                   "VALUES (?, ?, ?, 'first') ON CONFLICT (ORGCODE) DO NOTHING"),
                    {code, check.fingerprint, QString::fromLatin1(check.publicKey.toBase64())})
                .numRowsAffected();
        if (inserted == 1) {
            verdict.state = FirstReceipt;
            return verdict;
        }
        pinned = pinnedFingerprint(db, code);
    }
    // Fingerprints are compared as exact text.
    if (pinned != check.fingerprint) {
        verdict.refused = true;
        verdict.reason = QStringLiteral("数据包由指纹为 %1 的密钥签名，与党组织“%2”已确认的密钥（%3）不符，不予接收。")
                             .arg(check.fingerprint, code, pinned);
        return verdict;
    }
    verdict.state = PinnedKey;
    return verdict;
}

QString SendingOrganization(const TPackageInfo& info)
{
    const QString code = info.OrgCode.trimmed();
    // A backup returns empty before its code is looked at.
    if (info.DataType == PackageKind::Backup)
        return {};
    const qsizetype dot = code.lastIndexOf(u'.');
    // For a return, the last dotted part is dropped, so "001.002.003" is judged as "001.002". A
    // code without a dot, or whose only dot comes first (dot 0), is kept whole.
    if (info.DataType == PackageKind::Return && dot > 0)
        return code.left(dot);
    return code;
}

TVerdict JudgePackage(const QSqlDatabase& db, const TPackageInfo& info, const TSignatureCheck& check)
{
    const QString sender = SendingOrganization(info);
    if (!sender.isEmpty())
        return Judge(db, sender, check);
    TVerdict verdict;
    verdict.fingerprint = check.fingerprint;
    // With no sending organization, only Invalid is refused. A valid signature shows as PinnedKey
    // and an unsigned one as Unsigned, even when signatures are required.
    if (check.status == TSignatureCheck::Status::Invalid) {
        verdict.refused = true;
        // Judge with an empty code returns the Invalid verdict before any table is touched, so its
        // reason is reused here.
        verdict.reason = Judge(db, {}, check).reason;
    } else {
        verdict.state = check.status == TSignatureCheck::Status::Valid ? PinnedKey : Unsigned;
    }
    return verdict;
}

TVerdict JudgeUnnamed(const QSqlDatabase& db, const TSignatureCheck& check)
{
    // For Invalid and Unsigned, Judge never reaches the pin lookup, so the empty code is never
    // queried.
    if (check.status != TSignatureCheck::Status::Valid)
        return Judge(db, {}, check); // refused, or Unsigned: nothing is pinned for these
    TVerdict verdict;
    verdict.fingerprint = check.fingerprint;
    QSqlQuery pins =
        ExecSql(db, QStringLiteral("SELECT ORGCODE FROM SYS_PACKAGE_SIGNER WHERE FINGERPRINT = ? ORDER BY ORGCODE"),
                {check.fingerprint});
    while (pins.next())
        verdict.pinnedFor << pins.value(0).toString();
    // A key pinned for several organizations lists them all, ordered by code.
    verdict.state = verdict.pinnedFor.isEmpty() ? UnknownKey : PinnedKey;
    return verdict;
}

QString TrustText(const TVerdict& verdict)
{
    if (verdict.refused)
        return verdict.reason;
    if (verdict.state == Unsigned)
        return QStringLiteral("签名：未签名");
    // By default the state is shown as it stands, for example FirstReceipt.
    QString state = verdict.state;
    // PinnedKey without pinnedFor, as Judge returns it, keeps the plain state text.
    if (verdict.state == PinnedKey && !verdict.pinnedFor.isEmpty())
        state = QStringLiteral("已确认，党组织 %1 的密钥").arg(verdict.pinnedFor.join(QStringLiteral("、")));
    else if (verdict.state == UnknownKey)
        state = QStringLiteral("未确认的密钥");
    return QStringLiteral("签名密钥指纹：%1（%2）").arg(verdict.fingerprint, state);
}

TSignatureCheck CheckPackageFile(const QString& packagePath, const QString& password)
{
    return CheckPackageSignature(TPackageHelper::ReadSignedParts(packagePath, password));
}

TVerdict JudgePackageFile(const QSqlDatabase& db, const QString& packagePath, const QString& password)
{
    TPackageInfo info;
    // The info document is read without the password, before the signature check opens the archive
    // with it.
    info.fromDocument(TPackageHelper::ReadInfoDocument(packagePath));
    return JudgePackage(db, info, CheckPackageFile(packagePath, password));
}

QString NormalFingerprint(const QString& typed)
{
    // For example, "ABCD 1234-5678 90ef-ABCD" is lowercased and loses its spaces and dashes,
    // leaving 20 hex digits. These are cut into five groups: abcd-1234-5678-90ef-abcd.
    QString hex = typed.toLower();
    hex.remove(QRegularExpression(QStringLiteral("[\\s-]")));
    static const QRegularExpression digits(QStringLiteral("^[0-9a-f]{20}$"));
    if (!digits.match(hex).hasMatch())
        return {};
    QStringList groups;
    for (int i = 0; i < hex.size(); i += 4)
        groups << hex.mid(i, 4);
    return groups.join(QLatin1Char('-'));
}

void Pin(const QSqlDatabase& db, const QString& orgCode, const QString& fingerprint)
{
    const QString code = orgCode.trimmed();
    // The fingerprint is stored in its normalized, dashed lowercase form.
    const QString normal = NormalFingerprint(fingerprint);
    if (code.isEmpty())
        throw EVarnelError(QStringLiteral("请给出党组织代码。"));
    if (normal.isEmpty())
        throw EVarnelError(
            QStringLiteral("指纹“%1”无效：应为 20 位十六进制数字（如 0123-4567-89ab-cdef-0123）。").arg(fingerprint));
    // An administrator's pin replaces any earlier pin, clears the stored public key and restamps
    // PINNEDAT.
    ExecSql(db,
            QStringLiteral("INSERT INTO SYS_PACKAGE_SIGNER (ORGCODE, FINGERPRINT, PUBLICKEY, SOURCE) "
                           "VALUES (?, ?, '', 'admin') ON CONFLICT (ORGCODE) DO UPDATE SET FINGERPRINT = "
                           "EXCLUDED.FINGERPRINT, PUBLICKEY = '', SOURCE = 'admin', PINNEDAT = localtimestamp(0)"),
            {code, normal});
}

void Unpin(const QSqlDatabase& db, const QString& orgCode)
{
    ExecSql(db, QStringLiteral("DELETE FROM SYS_PACKAGE_SIGNER WHERE ORGCODE = ?"), {orgCode.trimmed()});
}

QList<TPin> Pins(const QSqlDatabase& db)
{
    QSqlQuery q = ExecSql(db,
                          QStringLiteral("SELECT ORGCODE, FINGERPRINT, SOURCE, to_char(PINNEDAT, "
                                         "'YYYY-MM-DD HH24:MI:SS') FROM SYS_PACKAGE_SIGNER ORDER BY ORGCODE"));
    QList<TPin> pins;
    while (q.next())
        pins << TPin{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()};
    return pins;
}

bool SignaturesRequired(const QSqlDatabase& db)
{
    return QueryValue(db, QStringLiteral("SELECT REQUIRESIGNED FROM SYS_PACKAGE_TRUST")).toBool();
}

void SetSignaturesRequired(const QSqlDatabase& db, bool required)
{
    // The update has no WHERE clause, so it sets every row of SYS_PACKAGE_TRUST.
    ExecSql(db, QStringLiteral("UPDATE SYS_PACKAGE_TRUST SET REQUIRESIGNED = ?"), {required});
}

} // namespace PackageTrust
