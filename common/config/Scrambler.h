#pragma once
#include <QByteArray>
#include <QString>

// The reversible scrambling of the secrets in statistics.ini (the database
// password and the installation kind). It only keeps them from being read at
// a glance; all three programs and anything that writes the file use these
// same functions and constants.
//
// A running offset starts at the text's length plus kScrambleSeed; before
// each byte it advances by the byte's 1-based position, modulo
// kScrambleModulus. Unscrambling adds the offset (modulo 256), scrambling
// subtracts it. With offsets below 11, printable ASCII never becomes a line
// break or NUL, so a scrambled value always fits on its line of the file.
inline constexpr int kScrambleSeed = 5;
inline constexpr int kScrambleModulus = 11;

QByteArray ScrambleBytes(const QByteArray& plain);
QByteArray UnscrambleBytes(const QByteArray& scrambled);

// Text forms: the plain side is UTF-8, the scrambled side holds one character
// (0..255) per byte.
QString ScrambleText(const QString& plain);
QString UnscrambleText(const QString& scrambled);
