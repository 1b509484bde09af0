/*
 * Holds the rules of dotted organization codes: three-character sections of digits and capital
 * letters joined by dots, where a code's parent is everything before its last dot. The entry
 * functions normalise typed text (blanks removed, upper case) and return a refusal message, or
 * empty when the entry is accepted. ComposeOrgCode joins a parent and a section into a full code.
 */
#include "client/org/OrgCode.h"

#include <QRegularExpression>

namespace {

// This is the order NextOrgSection counts in: digits, then capital letters, 36 places in all.
const QString kDigits = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");

QString WithoutBlanks(const QString& text)
{
    QString out;
    for (const QChar c : text)
        if (!c.isSpace())
            out += c;
    return out;
}

} // namespace

bool IsInOrgSubtree(const QString& code, const QString& root)
{
    if (root.isEmpty())
        return false;
    // With root "001", both "001" and "001.002" are inside, while "0012" and "001." are not. An
    // empty root contains nothing.
    return code == root || (code.size() > root.size() + 1 && code.startsWith(root) && code.at(root.size()) == u'.');
}

QString ReCodedOrgCode(const QString& code, const QString& oldRoot, const QString& newRoot)
{
    if (!IsInOrgSubtree(code, oldRoot))
        return code;
    // Swaps only the leading root: "001.002" with old "001" and new "005" gives "005.002"; codes
    // outside the subtree come back unchanged.
    return newRoot + code.mid(oldRoot.size());
}

QString OrgParentCode(const QString& code)
{
    const qsizetype dot = code.lastIndexOf(u'.');
    // A top code has no dot and gives an empty parent.
    return dot < 0 ? QString() : code.left(dot);
}

bool IsWellFormedOrgCode(const QString& code)
{
    // \A and \z anchor the whole string, so lower case and surrounding blanks are refused.
    static const QRegularExpression shape(QStringLiteral("\\A[0-9A-Z]{3}(\\.[0-9A-Z]{3})*\\z"));
    return shape.match(code).hasMatch();
}

QString NextOrgSection(const QString& section)
{
    QString next = section.toUpper();
    if (!IsWellFormedOrgCode(next) || next.size() != 3)
        return {};
    // Counts in base 36 from the right: "00Z" turns the Z into "0" and carries into the middle
    // place, giving "010". "ZZZ" carries out of all three places and gives empty.
    for (qsizetype i = 2; i >= 0; --i) {
        const qsizetype digit = kDigits.indexOf(next.at(i));
        if (digit + 1 < kDigits.size()) {
            next[i] = kDigits.at(digit + 1);
            return next;
        }
        next[i] = u'0'; // carry into the place on the left
    }
    return {}; // past "ZZZ"
}

QString OrgCodeEntryRefusal(const QString& entry, bool hasParent)
{
    const QString text = WithoutBlanks(entry).toUpper();
    if (text.isEmpty())
        return OrgCodeMessages::Blank;
    // Whole three-character sections first (the shape rule), then
    // their characters: a code also enters LIKE patterns and file names.
    QString rest = text;
    while (rest.size() > 3 && rest.at(3) == u'.')
        rest = rest.mid(4);
    // Below a parent the entry must be one section with no dot and at least three characters; the
    // shape check then refuses anything longer.
    if (hasParent) {
        if (text.contains(u'.'))
            return OrgCodeMessages::Shape;
        if (text.size() < 3)
            return OrgCodeMessages::TooShort;
    }
    if (rest.size() != 3 || !IsWellFormedOrgCode(text))
        return OrgCodeMessages::Shape;
    // Well-formed codes are 3, 7, 11… characters long, so a top code needs at least two sections.
    if (!hasParent && text.size() <= 6)
        return OrgCodeMessages::TooShort;
    return {};
}

namespace OrgCodeMessages {
QString SectionTooShort(const QString& parentCode)
{
    return QStringLiteral("代码位数不足，请重新输入！本级代码为三位字母或数字，如“001”，全码为“%1.001”。")
        .arg(parentCode);
}
QString ExpectedBelow(const QString& parentCode)
{
    return QStringLiteral("党组织代码应为“%1.xxx”的形式：上级代码“%1”之后三位字母或数字，请重新输入！").arg(parentCode);
}
} // namespace OrgCodeMessages

QString OrgCodeEntrySection(const QString& entry, const QString& parentCode)
{
    const QString text = WithoutBlanks(entry).toUpper();
    const QString parent = parentCode.trimmed().toUpper();
    // A full code typed below its own parent is cut to its section, case-insensitively: "001.002"
    // below "001" gives "002".
    if (!parent.isEmpty() && text.startsWith(parent + u'.'))
        return text.mid(parent.size() + 1);
    return text;
}

QString OrgCodeEntryRefusalBelow(const QString& entry, const QString& parentCode)
{
    const QString parent = parentCode.trimmed();
    if (parent.isEmpty()) {
        const QString refusal = OrgCodeEntryRefusal(entry, false);
        // For a top organization, a code that is too short gets the top-level wording.
        return refusal == OrgCodeMessages::TooShort ? OrgCodeMessages::TopTooShort : refusal;
    }
    const QString section = OrgCodeEntrySection(entry, parent);
    const QString refusal = OrgCodeEntryRefusal(section, true);
    if (refusal == OrgCodeMessages::TooShort)
        return OrgCodeMessages::SectionTooShort(parent);
    if (refusal == OrgCodeMessages::Shape)
        return OrgCodeMessages::ExpectedBelow(parent);
    return refusal;
}

QString ComposeOrgCode(const QString& parentCode, const QString& entry)
{
    if (parentCode.isEmpty())
        return WithoutBlanks(entry).toUpper();
    // The parent is used as given, with no trimming or upper-casing, so callers pass it trimmed;
    // "001" and "002" give "001.002".
    return parentCode + u'.' + OrgCodeEntrySection(entry, parentCode);
}
