#pragma once
// Running statements on a Qt SQL connection. Every value is a bound
// parameter ("?" placeholders, in order); every failure is an EDatabaseError
// carrying the server's message and SQLSTATE.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <QVariantList>

class QSqlError;
class EDatabaseError;

EDatabaseError DatabaseErrorFrom(const QSqlError& error);

// Prepares, binds and executes; the query is positioned before its first row.
QSqlQuery ExecSql(const QSqlDatabase& db, const QString& sql, const QVariantList& binds = {});
// The first column of the first row, or an invalid QVariant without rows.
QVariant QueryValue(const QSqlDatabase& db, const QString& sql, const QVariantList& binds = {});
// True when the statement returns at least one row.
bool QueryHasRows(const QSqlDatabase& db, const QString& sql, const QVariantList& binds = {});

// A text for a NOT NULL text column: a null QString becomes the empty text
// (a null QString binds as SQL NULL).
inline QVariant TextValue(const QString& text) { return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text); }

// A transaction scope on one connection: rolled back by the destructor
// unless commit() ran. The outermost scope of a connection begins and ends
// the transaction; a scope opened inside it joins it as a savepoint, so an
// inner commit does not end the enclosing transaction and an inner failure
// undoes only the inner work until the enclosing scope decides. A failed
// begin throws and leaves nothing to roll back.
class TTransaction {
public:
    explicit TTransaction(QSqlDatabase db);
    ~TTransaction();
    TTransaction(const TTransaction&) = delete;
    TTransaction& operator=(const TTransaction&) = delete;
    void commit();
    // Whether this scope joined an enclosing transaction.
    bool nested() const { return m_depth > 1; }
    // How many scopes are open on the connection (0 outside a transaction).
    static int depth(const QSqlDatabase& db);

private:
    QString savepoint() const;

    QSqlDatabase m_db;
    int m_depth = 0;
    bool m_open = false;
};

// A checked SQL identifier (table, column, code-table name): upper-case
// letter, then letters, digits or "_", at most 30 characters. Throws
// EDatabaseError naming the refused text otherwise. Returns it upper-cased.
QString CheckedIdentifier(const QString& name);
bool IsValidIdentifier(const QString& name);
