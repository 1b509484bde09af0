#pragma once
#include "common/database/PgParams.h"

#include <QStringList>

class TPgConnection;

// The schema and standard data of a Varnel database, kept as numbered SQL
// files compiled into the programs (":/db/schema/NNNN_name.sql"). Each file
// is applied once, in name order, in its own transaction, and recorded in
// SYS_SCHEMA_VERSION; applying again adds only the files not yet recorded.
class TSchemaInstaller {
public:
    // Names of all files, in the order they apply.
    static QStringList schemaFiles();

    // Creates the database (UTF8, byte-wise collation) on the server the
    // params name, connecting to its "postgres" database; owned by owner when
    // given. Throws EDatabaseError, also when it exists already.
    static void createDatabase(const TPgParams& server, const QString& name, const QString& owner = QString());

    // Applies what is missing; returns the names of the files applied now.
    // progress(done, total, fileName) is called before each file.
    static QStringList apply(TPgConnection& conn, const std::function<void(int, int, const QString&)>& progress = {});
};
