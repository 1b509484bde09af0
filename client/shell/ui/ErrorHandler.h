#pragma once
// The application's exception handler, for code that catches an exception
// itself (after rolling back its work) and then reports it the same way.

#include "client/shell/ErrorLog.h"

#include <QString>

#include <exception>
#include <functional>

// Shows the message for e (caption "程序异常", error icon) and hands the
// joined form, control and error texts to the error-log writer.
void ShowErrorAndLog(const std::exception& e);
// Replaces the message box, for tests; returns the previous one.
using TErrorPresenter = std::function<void(const QString& message)>;
TErrorPresenter SetErrorPresenter(TErrorPresenter presenter);
