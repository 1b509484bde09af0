#pragma once
#include <QString>

// A file name that came from outside (a peer, an archive entry): accepted
// only as a plain name, with no folder part, not "." or "..", no control
// characters, at most 255 bytes. Returns an empty text when acceptable,
// otherwise the reason.
QString PlainFileNameProblem(const QString& name);
inline bool IsPlainFileName(const QString& name) { return PlainFileNameProblem(name).isEmpty(); }

// A text made fit to be part of a file name: folder separators and control
// characters become "_".
QString FileNamePart(const QString& text);
