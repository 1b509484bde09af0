#pragma once
#include <QString>

// User passwords are kept as argon2id hashes of the trimmed, lower-cased
// password, so the login compares without regard to letter case or blanks
// around it (the windows take passwords trimmed) and no stored value can be
// read back. An empty stored value means "no password set": only the
// empty password matches it, and the user is asked to set one.
QString HashPassword(const QString& plain);
bool VerifyPassword(const QString& stored, const QString& plain);

// A password nobody chose: length letters and digits from the system's
// cryptographic random source (for the accounts of the local database).
QString RandomPassword(int length = 24);
