#include "client/shell/ErrorLog.h"

namespace {

std::function<void(const QString&)>& errorLogWriter()
{
    static std::function<void(const QString&)> writer;
    return writer;
}

} // namespace

void SetErrorLogWriter(std::function<void(const QString&)> writer) { errorLogWriter() = std::move(writer); }

void WriteErrorLog(const QString& text)
{
    if (!errorLogWriter())
        return;
    try {
        errorLogWriter()(text);
    } catch (...) {
        // The log itself failing must not raise a second error dialog.
    }
}
