#include "common/delivery/PackageSignature.h"

#include "common/delivery/SigningKey.h"
#include "common/errors/VarnelError.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

constexpr const char* kVersionLine = "varnel-package-signature 1";

QByteArray fileDigest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("不能读取文件“%1”：%2").arg(path, file.errorString()));
    QCryptographicHash hash(QCryptographicHash::Sha512);
    if (!hash.addData(&file))
        throw EFOpenError(QStringLiteral("不能读取文件“%1”：%2").arg(path, file.errorString()));
    return hash.result();
}

} // namespace

QByteArray PackageSigningMessage(const QByteArray& infoDocument, const QStringList& dataFiles)
{
    QStringList files = dataFiles;
    std::sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
        const int c = QFileInfo(a).fileName().compare(QFileInfo(b).fileName(), Qt::CaseInsensitive);
        return c != 0 ? c < 0 : QFileInfo(a).fileName() < QFileInfo(b).fileName();
    });
    QByteArray message = QByteArray(kVersionLine) + '\n';
    message += "info " + QCryptographicHash::hash(infoDocument, QCryptographicHash::Sha512).toHex() + '\n';
    for (const QString& file : files)
        message += "file " + fileDigest(file).toHex() + ' ' + QFileInfo(file).fileName().toUtf8().toBase64() + '\n';
    return message;
}

QByteArray MakeSignatureEntry(const TSigningKey& key, const QByteArray& message)
{
    return QByteArray(kVersionLine) + "\nkey " + key.publicKey().toBase64() + "\nsignature "
        + key.sign(message).toBase64() + '\n';
}

TSignatureCheck CheckSignatureEntry(const QByteArray& entry, const QByteArray& message)
{
    TSignatureCheck check;
    if (entry.isEmpty())
        return check;
    check.status = TSignatureCheck::Status::Invalid;
    const QList<QByteArray> lines = entry.trimmed().split('\n');
    if (lines.size() != 3 || lines[0].trimmed() != kVersionLine || !lines[1].startsWith("key ")
        || !lines[2].startsWith("signature "))
        return check;
    const auto decoded = [](const QByteArray& text) {
        return QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    };
    const auto key = decoded(lines[1].mid(4));
    const auto signature = decoded(lines[2].mid(10));
    if (!key || !signature)
        return check;
    check.publicKey = *key;
    check.fingerprint = SigningKeyFingerprint(check.publicKey);
    if (VerifySignature(check.publicKey, *signature, message))
        check.status = TSignatureCheck::Status::Valid;
    return check;
}
