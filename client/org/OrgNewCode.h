#pragma once
// Composing the code of a new organization.

#include <QSqlDatabase>
#include <QString>

// The first free code below parentCode: the parent's code, "." and the
// section that follows the last three characters of the greatest code among
// its children (D0127 = parentCode), or "001" when it has none; a code that
// is taken already is passed over. With an empty parentCode, the code after
// the greatest top organization's code. Throws EVarnelError when every
// section up to "ZZZ" is used.
QString NewCode(const QSqlDatabase& db, const QString& parentCode);
