/*
 * Reversibly shifts each byte by an offset that grows with its position and starts from the input
 * length plus kScrambleSeed, reduced by kScrambleModulus. Text is scrambled from UTF-8 bytes into
 * Latin-1, one character per byte, so no byte is lost, and unscrambling undoes both steps in
 * reverse order.
 */
#include "common/config/Scrambler.h"

namespace {

QByteArray shift(const QByteArray& in, int direction)
{
    QByteArray out(in.size(), Qt::Uninitialized);
    int offset = int(in.size()) + kScrambleSeed;
    for (int i = 0; i < in.size(); ++i) {
        offset = (offset + (i + 1)) % kScrambleModulus;
        const int code = static_cast<unsigned char>(in[i]);
        // Adding 256 before the last modulo keeps a negative shifted code inside 0 to 255.
        out[i] = static_cast<char>(((code + direction * offset) % 256 + 256) % 256);
    }
    return out;
}

} // namespace

QByteArray ScrambleBytes(const QByteArray& plain) { return shift(plain, -1); }
QByteArray UnscrambleBytes(const QByteArray& scrambled) { return shift(scrambled, +1); }

QString ScrambleText(const QString& plain) { return QString::fromLatin1(ScrambleBytes(plain.toUtf8())); }

QString UnscrambleText(const QString& scrambled) { return QString::fromUtf8(UnscrambleBytes(scrambled.toLatin1())); }
