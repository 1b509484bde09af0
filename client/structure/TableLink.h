#pragma once
// How two sets join (one row of OS_TABLELINK): FromTable.FromField =
// ToTable.ToField. An item is none when the link names an item the set lacks.

#include <QString>

class TDBTable;
class TDBField;

class TTableLink {
public:
    enum { LeftJoin = 0, InnerJoin = 1, RightJoin = 2 };

    // " LEFT JOIN C01 on A01.A0000 = C01.A0000" (keyword by LinkType).
    QString JoinText() const;

    TDBField* ToField = nullptr;
    TDBField* FromField = nullptr;
    TDBTable* FromTable = nullptr;
    TDBTable* ToTable = nullptr;
    int LinkType = LeftJoin;
};
