#pragma once
#include <QString>

// The address shown for an Internet shortcut's URL: the scheme and its two
// slashes dropped, then what stands before the first ":".
QString AddressFromShortcutUrl(const QString& url);
// The URL with its host (the text between "//" and the next ":") replaced.
QString ReplaceShortcutUrlHost(const QString& url, const QString& host);
