/*
 * Converts three-character segments to and from base-36 values 0 to 46655 and proposes the first
 * free segment after the last child's.
 */
#include "client/rights/ReceiverSegment.h"

#include <QSet>

namespace {

constexpr int kSegments = 36 * 36 * 36;
const QString kDigits = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");

int SegmentValue(const QString& segment)
{
    int value = 0;
    // Only called on checked segments, so indexOf never returns -1 here; e.g. "010" gives 36.
    for (const QChar c : segment)
        value = value * 36 + int(kDigits.indexOf(c));
    return value;
}

QString SegmentText(int value)
{
    // Digits are filled from the right; 36 gives "010", 46655 gives "ZZZ".
    QString text(3, u'0');
    for (int i = 2; i >= 0; --i) {
        text[i] = kDigits.at(value % 36);
        value /= 36;
    }
    return text;
}

} // namespace

bool IsReceiverSegment(const QString& segment)
{
    if (segment.size() != 3)
        return false;
    for (const QChar c : segment)
        if (!kDigits.contains(c))
            return false;
    return true;
}

QString ProposeReceiverSegment(const QStringList& childSegments)
{
    if (childSegments.isEmpty())
        return QStringLiteral("001");
    QSet<QString> used(childSegments.begin(), childSegments.end());
    const QString last = childSegments.last();
    // A malformed last segment counts as 0, so the first candidate is "001".
    int value = IsReceiverSegment(last) ? SegmentValue(last) : 0;
    // At most every segment once: a full set of children leaves none free.
    for (int tries = 0; tries < kSegments; ++tries) {
        value = (value + 1) % kSegments;
        const QString candidate = SegmentText(value);
        if (!used.contains(candidate))
            return candidate;
    }
    return QString();
}
