#pragma once
#include <QString>

// Why a new password is refused, or empty when it is accepted. When strict
// (network installations, and a stand-alone one whose password is still
// empty or the initial one) a password must not be empty, must not be the
// default one and must have at least six characters; everywhere it must
// equal its confirmation (both trimmed).
QString PasswordChangeRefusal(const QString& password, const QString& confirmation, bool strict);

// Why a password set by the user administration is refused, or empty: not
// empty, nor the default one, at least six characters, equal to its
// confirmation (all trimmed).
QString UserPasswordRefusal(const QString& password, const QString& confirmation);
