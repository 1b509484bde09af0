#pragma once
// The sets and items a restored database describes. A backup is restored
// into a database made from the programs' own schema; the sets and items
// the installation added with the structure editor are no part of it. Their
// tables and columns are made here from the backup's own description of
// them (the rows of OS_BUSINESS, OS_TABLE and OS_FIELD, already loaded), by
// the same statements the structure editor uses: nothing of the backup's
// own statements ever runs.

class TPgConnection;

// In the new database: makes the table of every set OS_TABLE names that the
// database lacks, and the column of every stored item OS_FIELD names that
// its table lacks. Throws EVarnelError naming a set or item whose code is
// no valid name or whose type is unknown.
void BuildRestoredSets(TPgConnection& conn);
