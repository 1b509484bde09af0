/*
 * Reads the host out of an Internet shortcut's URL and replaces it, leaving the port and path in
 * place.
 */
#include "client/shell/ShortcutUrl.h"

QString AddressFromShortcutUrl(const QString& url)
{
    const QString rest = url.mid(7);
    const int colon = rest.indexOf(QLatin1Char(':'));
    return colon < 0 ? rest : rest.left(colon);
}

QString ReplaceShortcutUrlHost(const QString& url, const QString& host)
{
    const int slashes = url.indexOf(QLatin1String("//"));
    if (slashes < 0)
        return url;
    const int start = slashes + 2;
    int end = url.indexOf(QLatin1Char(':'), start);
    if (end < 0)
        end = url.size();
    return url.left(start) + host + url.mid(end);
}
