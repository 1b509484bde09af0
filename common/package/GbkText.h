#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Files exchanged between installations are GBK. A character GBK cannot hold
// is written as an XML character reference, so no text is lost.

// Whether GBK can hold the character (a surrogate never can on its own).
bool IsGbkEncodable(char16_t c);

// Encodes XML text (markup already escaped) as GBK; every character GBK
// cannot hold becomes "&#xHHHH;". Only for XML, where such references are
// read back as the character.
QByteArray XmlToGbk(QStringView xml);
// The same, appended to out.
void AppendXmlToGbk(QByteArray& out, QStringView xml);

// Whether XML 1.0 can carry the character at all (not even as a reference:
// most control characters). Tab, LF and CR are allowed.
inline bool IsXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// Appends text escaped for an XML attribute in single quotes or element
// text. Returns false (appending nothing more) at a character XML cannot
// carry.
bool AppendXmlEscaped(QString& out, QStringView text);

enum class TXmlTextResult { Written, NotXmlChar, NotUtf8 };
// Appends UTF-8 text escaped for XML as AppendXmlEscaped does and encoded as
// XmlToGbk does, without a QString between: the same bytes. Appends nothing
// and says why when the text holds a character XML cannot carry, or is not
// well-formed UTF-8 (or begins with a byte order mark), which the caller
// decodes itself.
TXmlTextResult AppendUtf8AsXmlGbk(QByteArray& out, QByteArrayView utf8);
