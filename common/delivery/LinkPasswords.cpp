/*
 * Stores and looks up the archive password agreed for each trimmed organization code in
 * SYS_LINK_PASSWORD. A password is scrambled, and its Latin-1 bytes are base64-encoded before
 * storing. Reading reverses both steps, and a code without a row falls back to ArchivePassword().
 */
#include "common/delivery/LinkPasswords.h"

#include "common/config/Scrambler.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"
#include "common/package/PackageHelper.h"
#include "common/package/PackageInfo.h"
#include "common/package/PackageSettings.h"

namespace LinkPasswords {

// The scrambled text (a character 0..255 per byte) is kept as base64: a
// database text holds no NUL.

QString ForOrganization(const QSqlDatabase& db, const QString& orgCode)
{
    QSqlQuery q =
        ExecSql(db, QStringLiteral("SELECT PASSWORD FROM SYS_LINK_PASSWORD WHERE ORGCODE = ?"), {orgCode.trimmed()});
    if (q.next())
        return UnscrambleText(QString::fromLatin1(QByteArray::fromBase64(q.value(0).toString().toLatin1())));
    return ArchivePassword();
}

QString ForPackage(const QSqlDatabase& db, const QString& packagePath)
{
    TPackageInfo info;
    info.fromDocument(TPackageHelper::ReadInfoDocument(packagePath));
    return ForOrganization(db, info.OrgCode);
}

void Set(const QSqlDatabase& db, const QString& orgCode, const QString& password)
{
    const QString code = orgCode.trimmed();
    if (code.isEmpty())
        throw EVarnelError(QStringLiteral("请给出党组织代码。"));
    // Deleting the row makes ForOrganization fall back to the installation's password.
    if (password.isEmpty()) {
        ExecSql(db, QStringLiteral("DELETE FROM SYS_LINK_PASSWORD WHERE ORGCODE = ?"), {code});
        return;
    }
    // The upsert keeps one row per code, replacing any earlier password.
    ExecSql(db,
            QStringLiteral("INSERT INTO SYS_LINK_PASSWORD (ORGCODE, PASSWORD) VALUES (?, ?) "
                           "ON CONFLICT (ORGCODE) DO UPDATE SET PASSWORD = EXCLUDED.PASSWORD"),
            {code, QString::fromLatin1(ScrambleText(password).toLatin1().toBase64())});
}

bool Agreed(const QSqlDatabase& db, const QString& orgCode)
{
    return QueryHasRows(db, QStringLiteral("SELECT 1 FROM SYS_LINK_PASSWORD WHERE ORGCODE = ?"), {orgCode.trimmed()});
}

} // namespace LinkPasswords
