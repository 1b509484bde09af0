/*
 * Handles the options every program shares: --help and --version print their text and end with
 * status 0, and every other argument is checked against the program's own options, Qt's known
 * options and a limit on positional arguments. An unknown option, a missing value or an unexpected
 * value ends with status 2 and a hint on stderr, while std::nullopt tells the program to go on.
 * The arguments are scanned twice: first for help or version up to "--", then for errors.
 */
#include "common/system/ProgramOptions.h"

#include <cstdio>

#ifndef VARNEL_VERSION
// Without a version given at build time, the programs report "0".
#define VARNEL_VERSION "0"
#endif

namespace {

// Qt's options that take a value and those that do not (QGuiApplication and
// the xcb platform accept them with one dash or two).
const QStringList kQtValueOptions = {QStringLiteral("platform"),        QStringLiteral("platformpluginpath"),
                                     QStringLiteral("platformtheme"),   QStringLiteral("plugin"),
                                     QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
                                     QStringLiteral("qwindowtitle"),    QStringLiteral("style"),
                                     QStringLiteral("stylesheet"),      QStringLiteral("session"),
                                     QStringLiteral("display"),         QStringLiteral("geometry"),
                                     QStringLiteral("title"),           QStringLiteral("name"),
                                     QStringLiteral("qmljsdebugger")};
const QStringList kQtFlags = {QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("nograb"),
                              QStringLiteral("dograb"), QStringLiteral("sync")};

void print(FILE* stream, const QString& text)
{
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stream);
    // Flushing makes each line appear at once, before the caller exits or writes to the other
    // stream.
    std::fflush(stream);
}

// "--port=5432" -> "port"; "-platform" -> "platform".
QString optionName(const QString& arg)
{
    QString name = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
    const qsizetype eq = name.indexOf(QLatin1Char('='));
    return eq < 0 ? name : name.left(eq);
}

} // namespace

QString ProgramVersion() { return QStringLiteral(VARNEL_VERSION); }

std::optional<int> HandleStandardOptions(const QStringList& args, const TProgramOptions& options)
{
    const QString versionLine = QStringLiteral("%1 %2").arg(options.Program, ProgramVersion());
    for (const QString& arg : args) {
        // Arguments after "--" are not examined for help or version.
        if (arg == QLatin1String("--"))
            break;
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            print(stdout, versionLine);
            print(stdout, options.Usage);
            return 0;
        }
        if (arg == QLatin1String("--version") || arg == QLatin1String("-v")) {
            print(stdout, versionLine);
            return 0;
        }
    }
    const auto refuse = [&](const QString& text) {
        print(stderr, QStringLiteral("%1: %2").arg(options.Program, text));
        print(stderr, QStringLiteral("“%1 --help”列出可用的选项。").arg(options.Program));
        return 2;
    };
    int positional = 0;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        // A lone "-" counts as positional, as does any argument that does not start with a dash.
        if (!arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            if (++positional > options.MaxPositional)
                return refuse(QStringLiteral("多余的参数“%1”。").arg(arg));
            continue;
        }
        const bool doubleDash = arg.startsWith(QLatin1String("--"));
        const QString name = optionName(arg);
        const bool inlineValue = arg.contains(QLatin1Char('='));
        // The program's own options are recognised only with two dashes, so a single-dash name is
        // looked up only among Qt's.
        const bool own = doubleDash && (options.Flags.contains(name) || options.ValueOptions.contains(name));
        // Qt's options are accepted with one or two dashes; "-platform xcb" takes the next
        // argument as its value, while "--style=fusion" carries the value inline.
        const bool takesValue = own ? options.ValueOptions.contains(name) : kQtValueOptions.contains(name);
        if (!own && !kQtValueOptions.contains(name) && !kQtFlags.contains(name))
            return refuse(QStringLiteral("未知选项“%1”。").arg(arg));
        if (inlineValue && !takesValue)
            return refuse(QStringLiteral("选项“%1”不带值。").arg(arg));
        // A value option without "=" consumes the following argument, which the loop then skips,
        // so a value starting with "-" is not checked as an option.
        if (takesValue && !inlineValue) {
            if (i + 1 >= args.size())
                return refuse(QStringLiteral("选项“%1”缺少值。").arg(arg));
            ++i;
        }
    }
    return std::nullopt;
}
