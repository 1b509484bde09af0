#pragma once
// The organization code (D0107) is hierarchical: a child's code is its
// parent's code, "." and a section of three letters or digits (upper case);
// a top organization's code is one or more such sections joined by ".". The
// subtree of a code is the code itself and every code that begins with the
// code followed by "." - a bare prefix is never enough ("001.002" does not
// own "001.0021").

#include <QString>

// The refusals of the code entry.
namespace OrgCodeMessages {
inline const QString Blank = QStringLiteral("“党组织代码”不允许为空！");
inline const QString Shape = QStringLiteral("党组织编码必须按三位一节进行编码，中间用'.'分开。如'001.001.001'");
inline const QString TooShort = QStringLiteral("代码位数不足，请重新输入！");
// The same for a top organization's whole code, with its length and an example.
inline const QString TopTooShort =
    QStringLiteral("代码位数不足，请重新输入！顶级党组织代码至少两节共七位（三位一节，中间用'.'分开），如“430.101”。");
// The same for the own section of an organization below parentCode.
QString SectionTooShort(const QString& parentCode);
// What is expected below parentCode: its code, "." and three letters or digits.
QString ExpectedBelow(const QString& parentCode);
inline const QString Taken = QStringLiteral("该代码已经使用，请重新输入！");
} // namespace OrgCodeMessages

// Whether code lies in the subtree of root (is root or below it).
bool IsInOrgSubtree(const QString& code, const QString& root);
// A code of the subtree of oldRoot, moved below newRoot (the same code when
// it is not in that subtree).
QString ReCodedOrgCode(const QString& code, const QString& oldRoot, const QString& newRoot);
// The code less its last section and its "."; empty for a one-section code.
QString OrgParentCode(const QString& code);
// Whether the text is a whole code: sections of three letters or digits
// (upper case) joined by ".".
bool IsWellFormedOrgCode(const QString& code);

// The section that follows a three-character section, counting 0-9 then A-Z
// in each place ("009" -> "00A", "00Z" -> "010", "0ZZ" -> "100"); empty
// after "ZZZ" or for a text that is no section.
QString NextOrgSection(const QString& section);

// The refusal of what the user typed in the code field, or empty. With a
// parent the field holds the organization's own section; without one, the
// whole code of a top organization. Blank: Blank; not three-character
// sections of letters and digits: Shape; a section shorter than three, or a
// top code of six characters or fewer: TooShort.
QString OrgCodeEntryRefusal(const QString& entry, bool hasParent);

// The refusal of an entry of the code field of an organization below
// parentCode (a top organization when empty), in words that name what is
// expected: the own section, or the whole code when it begins with the
// parent's code and "." (typed or pasted whole). Empty when fine.
QString OrgCodeEntryRefusalBelow(const QString& entry, const QString& parentCode);
// The own section an entry below parentCode stands for: upper case, without
// blanks, less the parent's code and "." when typed whole.
QString OrgCodeEntrySection(const QString& entry, const QString& parentCode);

// The code an entry stands for, upper case and without blanks: the parent's
// code, "." and the section, or the whole top code when parentCode is empty.
// An entry typed whole (beginning with the parent's code and ".") stands for
// itself.
QString ComposeOrgCode(const QString& parentCode, const QString& entry);
