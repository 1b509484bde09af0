#pragma once
// The segment a whole organization gets when it is received below another
// organization: three characters, each a digit or an upper-case letter, read
// as a number in base 36.

#include <QString>
#include <QStringList>

// The proposed segment below an organization whose children end in these
// segments (in code order): "001" without children; otherwise the last
// child's segment plus one (wrapping after "ZZZ" to "000"), increased again
// while a child already uses it. Empty when every segment is taken.
QString ProposeReceiverSegment(const QStringList& childSegments);

// Whether the text is a whole segment (three digits or upper-case letters).
bool IsReceiverSegment(const QString& segment);
