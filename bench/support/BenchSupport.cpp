/*
 * Shared helpers for the benchmark programs. BenchOption builds on BenchText to read a value
 * following a named argument. ResidentMegabytes and PeakResidentMegabytes read fields of
 * /proc/self/status and return -1 when the file cannot be opened or the field is absent.
 * ResetPeakMemory restarts the peak figure, so a later PeakResidentMegabytes covers only what ran
 * after it. The rest turn timings into CPU milliseconds, a ratio text or a median.
 */
#include "bench/support/BenchSupport.h"

#include <QFile>

#include <algorithm>
#include <ctime>

QString BenchText(const QStringList& args, const QString& name)
{
    // A match at index 0 is the program name and is not taken as an option, and an option given as
    // the last argument has no value, so both give an empty string.
    const qsizetype at = args.indexOf(name);
    return at > 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
}

int BenchOption(const QStringList& args, const QString& name, int fallback)
{
    const QString text = BenchText(args, name);
    // Only a missing value falls back; text that is not a number gives 0 from toInt, not the
    // fallback.
    return text.isEmpty() ? fallback : text.toInt();
}

namespace {

// Reads a status line such as "VmRSS:   12345 kB", takes the first word after the field name and
// divides the kilobytes by 1024, so 12345 kB gives about 12.06 MB.
double statusMegabytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray name(field);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

} // namespace

double ResidentMegabytes() { return statusMegabytes("VmRSS:"); }

qint64 ProcessCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    // Whole seconds to milliseconds plus truncated nanoseconds: 2 s and 345678901 ns give 2345 ms.
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

double PeakResidentMegabytes() { return statusMegabytes("VmHWM:"); }

void ResetPeakMemory()
{
    // "5" resets the peak resident size to the present one (Linux 4.0 on).
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

QString BenchRatio(qint64 figure, qint64 bare)
{
    // A figure of 250 against a bare 100 gives "2.50×"; a bare value of zero or less gives "-"
    // rather than dividing.
    return bare > 0 ? QStringLiteral("%1×").arg(double(figure) / double(bare), 0, 'f', 2) : QStringLiteral("-");
}

qint64 BenchMedian(QList<qint64> times)
{
    if (times.isEmpty())
        return -1;
    std::sort(times.begin(), times.end());
    // Sorting a by-value copy leaves the caller's list in order; for an even count the upper
    // middle is taken, so {3, 1, 4, 2} sorts to 1, 2, 3, 4 and gives 3.
    return times.at(times.size() / 2);
}
