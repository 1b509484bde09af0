/*
 * Builds this process's session name from its process id and compares a given name against it.
 */
#include "common/database/SessionName.h"

#include <QCoreApplication>

QString OwnSessionName()
{
    // applicationPid() needs no application object.
    return QStringLiteral("Varnel/%1").arg(QCoreApplication::applicationPid());
}

bool IsOwnSessionName(const QString& applicationName) { return applicationName == OwnSessionName(); }
