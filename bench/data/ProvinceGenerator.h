#pragma once
// Fills a database with the records of a province for benchmarks: a tree of
// organizations (the provincial committee, prefectures, counties, towns and
// their branches) and its members with their basic data (A01), education
// (A08), posts (A98), membership (C02) and branch relations (C03), with
// codes from the database's own code tables and plausible dates. The first
// prefecture holds a tenth of all members, so a benchmark finds a subtree of
// 100,000 persons in a database of 1,000,000. Rows go in by COPY.

#include <QString>

#include <functional>

class TPgConnection;

struct TProvinceShape {
    int organizations = 20000;
    int persons = 1000000;
};

struct TProvinceFacts {
    int organizations = 0;
    int persons = 0;
    QString bigPrefecture; // the code of the prefecture with a tenth of the members
    int bigPrefecturePersons = 0;
};

// The database must hold the schema and no organizations or persons yet.
// progress, when given, hears the persons written so far.
TProvinceFacts GenerateProvince(TPgConnection& conn, const TProvinceShape& shape,
                                const std::function<void(int)>& progress = {});

// What an earlier run wrote, read back from the database.
TProvinceFacts ProvinceFacts(TPgConnection& conn);
