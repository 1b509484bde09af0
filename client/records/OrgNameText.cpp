/*
 * Tests single characters against the set excluded from organization names, and strips such
 * characters from a text, keeping the rest in order.
 */
#include "client/records/OrgNameText.h"

bool IsForbiddenOrgNameChar(QChar c)
{
    static const QString forbidden = QStringLiteral("\\\"*:?|/<>");
    return forbidden.contains(c);
}

QString WithoutForbiddenOrgNameChars(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (!IsForbiddenOrgNameChar(c))
            out += c;
    return out;
}
