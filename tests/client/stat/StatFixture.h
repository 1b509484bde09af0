#pragma once
// What the statistics tests share: a small tree of organizations and persons
// with varied data, and the counts written directly in SQL.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Organizations 001, 001.001, 001.001.001, 001.002 and 001.0011 (whose code
// merely begins with "001.001"), and 70 persons spread over them with sex,
// nation, birth dates (some missing), dues, joining dates (some this year),
// education (two records for some), posts, applications, rewards, units
// and branch records.
void SeedStatisticsData(const QSqlDatabase& db, int year);

// COUNT(*) of A01 with the latest-record views joined as a, d (D01), c2
// (C02), c1 (C01), e (VWA08), w (VWA98), r (VWA14), b (C03), under the
// condition.
double DirectPersonCount(const QSqlDatabase& db, const QString& condition);
