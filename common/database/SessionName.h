#pragma once
// The name every server connection of this process gives itself
// (application_name): the program and the process id, so that the sessions
// of this process can be told from those of other programs and of other
// copies of this one, whichever library opened them.

#include <QString>

// "Varnel/<process id>".
QString OwnSessionName();

// Whether a session name (application_name) is this process's.
bool IsOwnSessionName(const QString& applicationName);
