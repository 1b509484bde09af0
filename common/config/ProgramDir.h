#pragma once
#include <QString>

// The installation folder that all three programs share: $VARNEL_HOME when
// set, otherwise $XDG_DATA_HOME/varnel (~/.local/share/varnel). Returned with
// a trailing "/" so that program-relative paths are ProgramDir() + name.
QString ProgramDir();

// ProgramDir() + relative, with "/" separators.
QString ProgramPath(const QString& relative);
