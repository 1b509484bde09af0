#pragma once
#include "common/database/PgParams.h"

#include <QStringList>

class TPgConnection;

// What a database holds compared with these programs' schema files.
struct TSchemaState {
    QStringList Missing; // the programs' files the database lacks, in order
    QStringList Unknown; // files the database has that the programs do not know
    QString DatabaseVersion; // the number of its last file ("1100"), "" when none
    QString ProgramVersion; // the number of the programs' last file
    // A newer version of the programs has worked on it: these must not.
    bool newer() const { return !Unknown.isEmpty(); }
    bool older() const { return !newer() && !Missing.isEmpty(); }
};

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

    // Creates the login role that owns a database and that the programs work
    // as: no superuser, no right to create roles; it may create databases,
    // as a restore makes the new database beside the one it replaces. Only the SCRAM
    // verifier of the password reaches the server. admin is a connection of
    // an account that may create roles. Throws EDatabaseError (also when the
    // role exists).
    static void createOwnerRole(TPgConnection& admin, const QString& role, const QString& password);

    // The schema version a file stands for: its number ("1100_x.sql" -> "1100").
    static QString versionOf(const QString& fileName);
    // The state of the database conn is connected to; one that has no
    // SYS_SCHEMA_VERSION lacks every file.
    static TSchemaState state(TPgConnection& conn);

    // Applies what is missing; returns the names of the files applied now.
    // progress(done, total, fileName) is called before each file.
    static QStringList apply(TPgConnection& conn, const std::function<void(int, int, const QString&)>& progress = {});
    // The same, stopping after the file lastFile: the database as an older
    // version of the programs left it.
    static QStringList applyUpTo(TPgConnection& conn, const QString& lastFile,
                                 const std::function<void(int, int, const QString&)>& progress = {});
    // Applies what is missing in one transaction: all of it, or (on a
    // failure, which it throws) nothing.
    static QStringList applyAllOrNothing(TPgConnection& conn,
                                         const std::function<void(int, int, const QString&)>& progress = {});

private:
    static QStringList applyFiles(TPgConnection& conn, const QString& lastFile, bool oneTransaction,
                                  const std::function<void(int, int, const QString&)>& progress);
};
