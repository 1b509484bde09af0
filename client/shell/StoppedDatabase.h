#pragma once
// A stand-alone installation's own database server that stopped while the
// program runs (killed, or stopped by hand): every database action then
// fails, and the user is told that the server stopped and how to start it
// again instead of a general database error.

#include <QString>

// Whether the current data module is a stand-alone installation's and its
// local server does not answer.
bool LocalDatabaseStopped();

// "本地数据库服务已停止..." with the two ways to start it again: a new start
// of the program, or the command (as the server's account when the program
// runs as root).
QString LocalDatabaseStoppedMessage();
