#pragma once
// What the benchmark programs share: their command-line options and the
// memory figure they print.

#include <QString>
#include <QStringList>

// The number after a command-line option ("--rounds 5"), or the fallback.
int BenchOption(const QStringList& args, const QString& name, int fallback);
// The text after a command-line option ("--database prov"), or empty.
QString BenchText(const QStringList& args, const QString& name);

// The process's resident memory in MB (VmRSS), -1 when unknown.
double ResidentMegabytes();
