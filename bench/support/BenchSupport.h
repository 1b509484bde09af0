#pragma once
// What the benchmark programs share: their command-line options and the
// memory figure they print.

#include <QList>
#include <QString>
#include <QStringList>

// The number after a command-line option ("--rounds 5"), or the fallback.
int BenchOption(const QStringList& args, const QString& name, int fallback);
// The text after a command-line option ("--database prov"), or empty.
QString BenchText(const QStringList& args, const QString& name);

// The process's resident memory in MB (VmRSS), -1 when unknown.
double ResidentMegabytes();
// The most resident memory the process has had, in MB (VmHWM), since it
// started or since the last ResetPeakMemory; -1 when unknown.
double PeakResidentMegabytes();
// Starts the peak over from the memory resident now.
void ResetPeakMemory();
// The CPU time all threads of the process have used, in ms: on a shared
// machine the wall time of a client-bound figure also holds the time other
// programs had the processors.
qint64 ProcessCpuMs();

// "1.23×", the figure as a multiple of its bare counterpart ("-" without one).
QString BenchRatio(qint64 figure, qint64 bare);
// The median of a few timings.
qint64 BenchMedian(QList<qint64> times);
