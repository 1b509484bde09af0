#pragma once
// Where the error texts of the application's exception handler are written:
// the operation log installs itself as the writer.

#include <QString>

#include <functional>

void SetErrorLogWriter(std::function<void(const QString&)> writer);
// Hands the text to the writer, if one is installed; a failing writer is
// silent (the log itself failing must not raise a second error).
void WriteErrorLog(const QString& text);
