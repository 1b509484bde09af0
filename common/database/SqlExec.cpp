/*
 * Wraps Qt SQL calls so that every failure becomes an EDatabaseError, and keeps nested transaction
 * scopes on one connection consistent. ExecSql runs a statement, either directly or prepared with
 * positional binds, and QueryValue and QueryHasRows read its first row. TTransaction uses a
 * per-thread count of open scopes, keyed by connection name. The outermost scope begins the real
 * transaction and deeper scopes use savepoints named after their depth, so scopes must end in the
 * reverse order of opening. The identifier checks guard names that get pasted into statement text.
 */
#include "common/database/SqlExec.h"

#include "common/errors/VarnelError.h"

#include <QHash>
#include <QRegularExpression>
#include <QSqlError>

EDatabaseError DatabaseErrorFrom(const QSqlError& error)
{
    // The server's own text is preferred; the driver's text is put in front unless it is already
    // contained, and the native code travels as the error code.
    QString message = error.databaseText().trimmed();
    if (message.isEmpty())
        message = error.text().trimmed();
    if (!error.driverText().isEmpty() && !message.contains(error.driverText()))
        message = error.driverText() + QStringLiteral(": ") + message;
    return EDatabaseError(message, error.nativeErrorCode());
}

QSqlQuery ExecSql(const QSqlDatabase& db, const QString& sql, const QVariantList& binds)
{
    if (!db.isOpen())
        throw EDatabaseError(QStringLiteral("数据库连接未打开。"), QStringLiteral("08003"));
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Without binds the text runs directly and skips prepare.
    if (binds.isEmpty()) {
        if (!q.exec(sql))
            throw DatabaseErrorFrom(q.lastError());
        return q;
    }
    if (!q.prepare(sql))
        throw DatabaseErrorFrom(q.lastError());
    for (const QVariant& v : binds)
        q.addBindValue(v);
    if (!q.exec())
        throw DatabaseErrorFrom(q.lastError());
    return q;
}

QVariant QueryValue(const QSqlDatabase& db, const QString& sql, const QVariantList& binds)
{
    QSqlQuery q = ExecSql(db, sql, binds);
    return q.next() ? q.value(0) : QVariant();
}

bool QueryHasRows(const QSqlDatabase& db, const QString& sql, const QVariantList& binds)
{
    QSqlQuery q = ExecSql(db, sql, binds);
    return q.next();
}

namespace {

// Open transaction scopes per connection name. Qt connections belong to the
// thread that made them, so each thread keeps its own count.
QHash<QString, int>& scopeDepths()
{
    thread_local QHash<QString, int> depths;
    return depths;
}

} // namespace

int TTransaction::depth(const QSqlDatabase& db) { return scopeDepths().value(db.connectionName()); }

QString TTransaction::savepoint() const { return QStringLiteral("VARNEL_SCOPE_%1").arg(m_depth); }

TTransaction::TTransaction(QSqlDatabase db) : m_db(std::move(db))
{
    const int outer = depth(m_db);
    if (outer == 0) {
        if (!m_db.transaction())
            throw DatabaseErrorFrom(m_db.lastError());
    }
    // The count is stored only after the begin or SAVEPOINT succeeded, so a throw leaves the
    // connection's depth unchanged; the second scope, for example, uses VARNEL_SCOPE_2.
    m_depth = outer + 1;
    if (outer > 0)
        ExecSql(m_db, QStringLiteral("SAVEPOINT ") + savepoint());
    scopeDepths()[m_db.connectionName()] = m_depth;
    m_open = true;
}

TTransaction::~TTransaction()
{
    if (!m_open)
        return;
    // Errors are ignored here because a destructor must not throw; the outermost scope rolls back
    // the whole transaction.
    scopeDepths()[m_db.connectionName()] = m_depth - 1;
    if (m_depth == 1) {
        m_db.rollback();
        return;
    }
    // Only the inner work is undone; the enclosing scope decides on the rest
    // (a failing statement leaves the transaction usable again this way).
    QSqlQuery q(m_db);
    q.exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint());
    q.exec(QStringLiteral("RELEASE SAVEPOINT ") + savepoint());
}

void TTransaction::commit()
{
    if (!m_open)
        return;
    // Closing and lowering the count before RELEASE means a failed release still leaves the depth
    // right, and the destructor then does nothing more.
    m_open = false;
    scopeDepths()[m_db.connectionName()] = m_depth - 1;
    if (m_depth > 1) {
        try {
            ExecSql(m_db, QStringLiteral("RELEASE SAVEPOINT ") + savepoint());
        } catch (...) {
            QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint());
            throw;
        }
        return;
    }
    if (!m_db.commit()) {
        const QSqlError error = m_db.lastError();
        m_db.rollback();
        throw DatabaseErrorFrom(error);
    }
}

bool IsValidIdentifier(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Z][A-Z0-9_]{0,29}\\z"));
    // Upper-casing first lets lower-case input pass; the pattern allows 1 to 30 characters.
    return pattern.match(name.toUpper()).hasMatch();
}

QString CheckedIdentifier(const QString& name)
{
    if (!IsValidIdentifier(name))
        throw EDatabaseError(QStringLiteral("名称“%1”不是有效的数据库对象名。").arg(name));
    return name.toUpper();
}
