#pragma once
// An organization's name (D0101) becomes part of file and folder names when
// its information is exported, so the characters that file names cannot hold
// are never entered: \ " * : ? | / < >

#include <QString>

bool IsForbiddenOrgNameChar(QChar c);
QString WithoutForbiddenOrgNameChars(const QString& text);
