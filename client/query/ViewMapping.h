#pragma once
// The view mapping of statements: the multi-record sets A02, A06, A08, A14,
// A98, C06 and D05 are read through their latest-record views VWA02, ...,
// VWD05, so that a person or organization appears once. The whole text is
// upper-cased and each set name standing as a table (followed by a space, a
// "." or the end of the text, and not part of a longer name) is replaced by
// its view's name.

#include <QString>

QString MapToViews(const QString& statement);
