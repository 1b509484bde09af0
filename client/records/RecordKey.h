#pragma once
// How a stored row of an information set is found again: a multi-record set
// by its hidden row identity ROW_ID, a single-record set by its key item
// (A0000 for persons, D0107 for organizations, B0111 for units).

#include <QString>

class TDBTable;

struct TRecordKey {
    QString Column; // upper case: "ROW_ID" or the key item
    bool IsRowId() const { return Column == QLatin1String("ROW_ID"); }
};

inline constexpr const char* kRowIdColumn = "ROW_ID";

// The key of the set as the structure model describes it. Throws
// EDatabaseError when a single-record set has no key item.
TRecordKey RecordKeyFor(const TDBTable& table);
