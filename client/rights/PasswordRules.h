#pragma once
#include <QString>

// Why a new password is refused, or empty when it is accepted. On network
// installations a password must not be empty, must not be the default one
// and must have at least six characters; everywhere it must equal its
// confirmation (both trimmed).
QString PasswordChangeRefusal(const QString& password, const QString& confirmation, bool networkInstallation);
