/*
 * Runs a caller's command line either inside this process or as a hidden child process.
 * RunHiddenAndWait splits the line into words. When the first word names the archiver, runArchiver
 * reads its switches and two operands and calls PackFolder or UnpackArchive directly, turning a
 * thrown EVarnelError into -1 and a message. Otherwise the words become a program and its argument
 * list, all three standard streams go to the null device, and the call blocks until the child
 * ends.
 */
#include "common/package/RunHiddenAndWait.h"

#include "common/errors/VarnelError.h"
#include "common/package/PackageArchive.h"

#include <QFileInfo>
#include <QProcess>

namespace {

// "<folder>\*.xml", "<folder>/*.xml", "<folder>\" and "<folder>/" all name
// the folder.
QString folderOf(QString path)
{
    // A trailing wildcard pattern is stripped regardless of case, so "D:\out\*.XML" becomes
    // "D:\out". At most one suffix is removed, because the function returns as soon as one
    // matches.
    for (const QLatin1String suffix : {QLatin1String("\\*.xml"), QLatin1String("/*.xml")}) {
        if (path.endsWith(suffix, Qt::CaseInsensitive))
            return path.left(path.size() - suffix.size());
    }
    // Trailing separators are chopped one at a time, but a one-character path such as "/" is kept,
    // so the root is never emptied.
    while (path.size() > 1 && (path.endsWith(u'\\') || path.endsWith(u'/')))
        path.chop(1);
    return path;
}

int runArchiver(const QStringList& words, QString* error)
{
    // words[0] is the program and word 1 is the command letter, lower-cased so "A" and "a" match.
    // value() gives an empty string when there is no word 1, and the command check then refuses
    // it.
    const QString command = words.value(1).toLower();
    QString password;
    bool deleteSources = false;
    QStringList operands;
    for (int i = 2; i < words.size(); ++i) {
        const QString& w = words[i];
        // Every word beginning with '-' is treated as a switch and never as an operand. Switches
        // other than the password ones and -df are skipped silently.
        if (w.startsWith(u'-')) {
            // "-hp" is tested before "-p" so the prefix removed is 3 characters for "-hpabc" and 2
            // for "-pabc". If the password is given more than once, the last one wins.
            if (w.startsWith(QLatin1String("-hp"), Qt::CaseInsensitive)
                || w.startsWith(QLatin1String("-p"), Qt::CaseInsensitive))
                password = w.mid(w.startsWith(QLatin1String("-hp"), Qt::CaseInsensitive) ? 3 : 2);
            else if (w.compare(QLatin1String("-df"), Qt::CaseInsensitive) == 0)
                deleteSources = true;
            continue;
        }
        operands << w;
    }
    // Exactly two operands are required, the archive and then the folder; "e" and "x" both unpack.
    if ((command != QLatin1String("a") && command != QLatin1String("e") && command != QLatin1String("x"))
        || operands.size() != 2) {
        if (error)
            *error = QStringLiteral("无法识别的压缩命令。");
        return -1;
    }
    try {
        if (command == QLatin1String("a"))
            PackFolder(operands[0], folderOf(operands[1]), password, deleteSources);
        else
            UnpackArchive({operands[0]}, folderOf(operands[1]), password);
        return 0;
    } catch (const EVarnelError& e) {
        if (error)
            *error = e.message();
        return -1;
    }
}

} // namespace

bool IsArchiverProgram(const QString& program)
{
    // Backslashes become slashes first, so a Windows-style path still yields its last component on
    // any platform before the lower-cased comparison.
    const QString name = QFileInfo(QString(program).replace(u'\\', u'/')).fileName().toLower();
    return name == QLatin1String("winrar.exe") || name == QLatin1String("winrar") || name == QLatin1String("rar.exe")
        || name == QLatin1String("rar");
}

int RunHiddenAndWait(const QString& commandLine, QString* error)
{
    // splitCommand honours quotes, so a quoted path containing spaces stays one word.
    const QStringList words = QProcess::splitCommand(commandLine);
    if (words.isEmpty()) {
        if (error)
            *error = QStringLiteral("命令为空。");
        return -1;
    }
    if (IsArchiverProgram(words.first()))
        return runArchiver(words, error);

    QProcess process;
    process.setProgram(words.first());
    process.setArguments(words.mid(1));
    // With no input and all output discarded, the child cannot wait on a console, and no pipe can
    // fill up and stall it.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(-1)) {
        if (error)
            *error = QStringLiteral("无法启动程序 %1（%2）。").arg(words.first(), process.errorString());
        return -1;
    }
    // The exit code is not examined: a program that started and ended counts as done.
    process.waitForFinished(-1);
    return 0;
}
