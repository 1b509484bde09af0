#pragma once
#include <QString>

// Control characters as "\xNN", so that text from a peer or from a package
// it sent cannot break or forge a log line. Applying it twice changes
// nothing.
QString EscapeControls(const QString& text);
