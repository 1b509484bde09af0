/*
 * Upper-cases a statement and swaps each listed set name for its VW view, so lower-case input is
 * matched too.
 */
#include "client/query/ViewMapping.h"

#include <QRegularExpression>

QString MapToViews(const QString& statement)
{
    static const QRegularExpression sets(QStringLiteral("(?<![A-Z0-9_])(A02|A06|A08|A14|A98|C06|D05)(?=[ .]|$)"));
    QString text = statement.toUpper();
    text.replace(sets, QStringLiteral("VW\\1"));
    return text;
}
