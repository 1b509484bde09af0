#pragma once
// Fills a database with a generated organization tree for benchmarks: one
// top organization "001" with `branches` branches below it, each branch
// holding `branchSize` organizations (itself included) filled breadth-first
// with ten children per organization, and `personsPerOrg` members in every
// organization (A01 with A0160, C03 with C0301). Rows go in by COPY.

#include <QStringList>

class TPgConnection;

struct TOrgTreeShape {
    int branches = 10;
    int branchSize = 1000;
    int personsPerOrg = 5;
};

// Returns the number of organizations written (1 + branches * branchSize).
int GenerateOrgTree(TPgConnection& conn, const TOrgTreeShape& shape);
