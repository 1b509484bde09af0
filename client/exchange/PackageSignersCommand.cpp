/*
 * Runs the package-signers setup command. It parses the options, checks how they combine, and
 * opens the database named in the statistics settings. It then applies pin, unpin, signature
 * demand and link password changes in one transaction. Afterwards it prints this installation's
 * own key fingerprint, the signature setting and every pinned key. InstallPackageSignersCommand
 * registers RunPackageSigners among the setup commands. Exit codes are 0 on success, 2 for bad
 * usage or a missing settings file, and 1 when an EVarnelError is thrown.
 */
#include "client/exchange/PackageSignersCommand.h"

#include "common/config/DatabaseConfig.h"
#include "common/database/PgParams.h"
#include "common/database/QtConnection.h"
#include "common/database/SqlExec.h"
#include "common/delivery/LinkPasswords.h"
#include "common/delivery/PackageTrust.h"
#include "common/delivery/SigningKey.h"
#include "common/errors/VarnelError.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QScopeGuard>

namespace {

const QString kCommand = QStringLiteral("package-signers");
const QString kConnection = QStringLiteral("PackageSigners");
// Read through io.Env so the password need not appear on the command line; when it is empty, a
// prompt is used if io offers one.
constexpr const char* kLinkPasswordVariable = "VARNEL_LINK_PASSWORD";

QString usage()
{
    return QStringLiteral("  Varnel --package-signers [--pin 党组织代码 --fingerprint 指纹 | --unpin 党组织代码]\n"
                          "         [--require-signatures on|off] [--link-password 党组织代码]\n"
                          "列出本安装确认的各发送单位的签名密钥指纹、本安装自己的指纹和是否只接收签名的数据包；\n"
                          "--pin 按对方管理员读出的指纹确认该单位的密钥（替换原有的确认），--unpin 取消确认\n"
                          "（该单位下一个签名的数据包将被首次信任）。\n"
                          "--link-password 设置与该单位约定的数据包压缩密码（上下级两端对同一单位代码设置同一密码），\n"
                          "密码取自环境变量 VARNEL_LINK_PASSWORD，没有时在终端上询问；空密码恢复使用默认密码。");
}

} // namespace

int RunPackageSigners(const QStringList& args, const TSetupIo& io)
{
    QCommandLineParser parser;
    // The command's own name is declared as an option so the parser accepts it when it is present
    // in args.
    const QCommandLineOption command{kCommand, QStringLiteral("Pinned signing keys.")};
    const QCommandLineOption pin{QStringLiteral("pin"), QStringLiteral("Organization code."), QStringLiteral("code")};
    const QCommandLineOption fingerprint{QStringLiteral("fingerprint"), QStringLiteral("Its key's fingerprint."),
                                         QStringLiteral("fingerprint")};
    const QCommandLineOption unpin{QStringLiteral("unpin"), QStringLiteral("Organization code."),
                                   QStringLiteral("code")};
    const QCommandLineOption require{QStringLiteral("require-signatures"), QStringLiteral("on or off."),
                                     QStringLiteral("on|off")};
    const QCommandLineOption link{QStringLiteral("link-password"), QStringLiteral("Organization code."),
                                  QStringLiteral("code")};
    parser.addOptions({command, pin, fingerprint, unpin, require, link});
    // Prints the parser's or the check's message when there is one, then the usage text, and
    // yields exit code 2.
    const auto bad = [&](const QString& text) {
        if (!text.isEmpty())
            io.Err(text);
        io.Err(QStringLiteral("用法：\n") + usage());
        return 2;
    };
    // A program name is prepended because QCommandLineParser treats the first element as the
    // executable; any positional argument is refused.
    if (!parser.parse(QStringList{QStringLiteral("Varnel")} + args) || !parser.positionalArguments().isEmpty())
        return bad(parser.errorText());
    // --pin and --fingerprint must appear together or not at all, and --pin excludes --unpin; a
    // lone --fingerprint is refused as well.
    if (parser.isSet(pin) != parser.isSet(fingerprint) || (parser.isSet(pin) && parser.isSet(unpin)))
        return bad(QStringLiteral("--pin 与 --fingerprint 须一起给出，且不能与 --unpin 同用。"));
    const QString required = parser.value(require);
    // Only the exact lowercase words on and off are accepted.
    if (parser.isSet(require) && required != QLatin1String("on") && required != QLatin1String("off"))
        return bad(QStringLiteral("--require-signatures 的值应为 on 或 off。"));
    const QString ini = StatisticsIniPath();
    // Without the settings file there is no database to open, so the command ends with code 2
    // before connecting.
    if (!QFileInfo::exists(ini)) {
        io.Err(QStringLiteral("本安装还没有设置（%1）：请先运行 Varnel --configure-network 或 Varnel --stand-alone。")
                   .arg(ini));
        return 2;
    }
    try {
        const QSqlDatabase db = OpenQtConnection(kConnection, TPgParams::fromConfig(ReadDatabaseConfig(ini)));
        // Closes the named connection on every exit from the try block, including a throw.
        const auto close = qScopeGuard([] { CloseQtConnection(kConnection); });
        {
            // All requested changes share one transaction: if any of them throws, none is
            // committed, and the outer catch returns exit code 1.
            TTransaction transaction(db);
            if (parser.isSet(pin)) {
                PackageTrust::Pin(db, parser.value(pin), parser.value(fingerprint));
                // The echo shows the code trimmed and the fingerprint as NormalFingerprint renders
                // it.
                io.Out(
                    QStringLiteral("已确认党组织“%1”的签名密钥：%2。")
                        .arg(parser.value(pin).trimmed(), PackageTrust::NormalFingerprint(parser.value(fingerprint))));
            }
            if (parser.isSet(unpin)) {
                PackageTrust::Unpin(db, parser.value(unpin));
                io.Out(QStringLiteral("已取消党组织“%1”的签名密钥确认。").arg(parser.value(unpin).trimmed()));
            }
            if (parser.isSet(require))
                PackageTrust::SetSignaturesRequired(db, required == QLatin1String("on"));
            if (parser.isSet(link)) {
                // The environment variable comes first; an empty result from both sources is
                // passed on as is, which the usage text describes as returning to the default
                // password.
                QString password = io.Env ? io.Env(kLinkPasswordVariable) : QString();
                if (password.isEmpty() && io.AskPassword)
                    password = io.AskPassword(
                        QStringLiteral("与党组织“%1”约定的数据包密码（空：默认密码）：").arg(parser.value(link)));
                LinkPasswords::Set(db, parser.value(link), password);
                io.Out(password.isEmpty()
                           ? QStringLiteral("党组织“%1”的数据包使用默认密码。").arg(parser.value(link).trimmed())
                           : QStringLiteral("党组织“%1”的数据包使用约定的密码。").arg(parser.value(link).trimmed()));
            }
            transaction.commit();
        }
        // The report below runs even with no options given, so the bare command is a listing. A
        // failure to load or create this installation's key is printed but stops neither the
        // listing nor changes the exit code.
        try {
            io.Out(QStringLiteral("本安装的签名密钥指纹：%1")
                       .arg(TSigningKey::LoadOrCreate(TSigningKey::DefaultPath()).fingerprint()));
        } catch (const EVarnelError& e) {
            io.Err(e.message());
        }
        io.Out(PackageTrust::SignaturesRequired(db) ? QStringLiteral("只接收签名的数据包：是")
                                                    : QStringLiteral("只接收签名的数据包：否（未签名的标为“未签名”）"));
        // Each pin is one tab-separated line: code, fingerprint, whether its source is admin or
        // something else, and when it was pinned.
        for (const PackageTrust::TPin& p : PackageTrust::Pins(db))
            io.Out(
                QStringLiteral("%1\t%2\t%3\t%4")
                    .arg(p.orgCode, p.fingerprint,
                         p.source == QLatin1String("admin") ? QStringLiteral("管理员确认") : QStringLiteral("首次信任"),
                         p.pinnedAt));
        return 0;
    } catch (const EVarnelError& e) {
        io.Err(e.message());
        return 1;
    }
}

void InstallPackageSignersCommand()
{
    TAddedSetupCommand c;
    c.Name = kCommand;
    c.Usage = usage();
    // The five options that take a value, the same ones RunPackageSigners declares with a value
    // name.
    c.ValueOptions = {QStringLiteral("pin"), QStringLiteral("fingerprint"), QStringLiteral("unpin"),
                      QStringLiteral("require-signatures"), QStringLiteral("link-password")};
    c.Run = &RunPackageSigners;
    AddSetupCommand(c);
}
