#include "bench/support/BenchSupport.h"

#include <QFile>

QString BenchText(const QStringList& args, const QString& name)
{
    const qsizetype at = args.indexOf(name);
    return at > 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
}

int BenchOption(const QStringList& args, const QString& name, int fallback)
{
    const QString text = BenchText(args, name);
    return text.isEmpty() ? fallback : text.toInt();
}

double ResidentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}
