#include "common/database/SqlExec.h"

#include "common/errors/VarnelError.h"

#include <QRegularExpression>
#include <QSqlError>

EDatabaseError DatabaseErrorFrom(const QSqlError& error)
{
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

TTransaction::TTransaction(QSqlDatabase db) : m_db(std::move(db))
{
    if (!m_db.transaction())
        throw DatabaseErrorFrom(m_db.lastError());
    m_open = true;
}

TTransaction::~TTransaction()
{
    if (m_open)
        m_db.rollback();
}

void TTransaction::commit()
{
    if (!m_open)
        return;
    m_open = false;
    if (!m_db.commit()) {
        const QSqlError error = m_db.lastError();
        m_db.rollback();
        throw DatabaseErrorFrom(error);
    }
}

bool IsValidIdentifier(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Z][A-Z0-9_]{0,29}$"));
    return pattern.match(name.toUpper()).hasMatch();
}

QString CheckedIdentifier(const QString& name)
{
    if (!IsValidIdentifier(name))
        throw EDatabaseError(QStringLiteral("名称“%1”不是有效的数据库对象名。").arg(name));
    return name.toUpper();
}
