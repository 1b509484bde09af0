#include "common/config/ProgramDir.h"

#include <QDir>

#include <unistd.h>

QString ProgramDir()
{
    QString dir = qEnvironmentVariable("VARNEL_HOME");
    // root's home is closed to the unprivileged account the local database
    // server runs as, so root's installation lives in the system's data folder.
    if (dir.isEmpty() && geteuid() == 0)
        dir = QStringLiteral("/var/lib/varnel");
    if (dir.isEmpty()) {
        QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
        if (dataHome.isEmpty())
            dataHome = QDir::homePath() + QStringLiteral("/.local/share");
        dir = dataHome + QStringLiteral("/varnel");
    }
    dir = QDir::cleanPath(QDir(dir).absolutePath());
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

QString ProgramPath(const QString& relative) { return ProgramDir() + relative; }
