#pragma once
// What the organization window tests share: a fresh database with the
// structure loaded, the system user logged in, and message boxes answered
// from a queue while every text shown is recorded.

#include "tests/support/TestDatabase.h"

#include <QSqlDatabase>
#include <QStringList>

#include <memory>

class TOrgWindowFixture {
public:
    TOrgWindowFixture();
    ~TOrgWindowFixture();

    QSqlDatabase db() const { return m_database->db(); }
    // The tables' owner, for what a test makes beyond a user's rights (a
    // failing procedure or trigger, a changed table).
    QSqlDatabase ownerDb() const { return m_database->ownerDb(); }
    // Every message box text since the fixture was made or last cleared.
    static QStringList& Messages();
    // Answers of the next questions in order (true: Yes/OK); a question with
    // no answer left is answered Yes.
    static QList<bool>& Answers();
    // Logs in the stored user (admin: the system user).
    void Login(const QString& userLog = QStringLiteral("admin"));

private:
    std::unique_ptr<TTestDatabase> m_database;
};
