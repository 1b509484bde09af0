#pragma once
#include "client/shell/User.h"
#include "common/config/DatabaseConfig.h"

#include <QSqlDatabase>

#include <functional>
#include <optional>

// The user check of the login and its side effects, apart from the window.
class TLoginService {
public:
    explicit TLoginService(QSqlDatabase db);

    // The user whose login name matches u and whose password matches p, both
    // without regard to letter case; nullopt otherwise. The organization is
    // filled in: the top organization for the system user, "NoOrg" as the
    // name when the user's organization no longer exists. A non-system user
    // without an organization code counts as such a user.
    std::optional<TUser> CheckLogin(const QString& u, const QString& p);

    // On a network installation whose users log in to the server as their
    // own roles, the server has checked the name and password: the user
    // whose login role this session is, completed as CheckLogin does;
    // nullopt when the role is no user's.
    std::optional<TUser> SessionUser(const QString& typedPassword);

    // Claims the login name for this workstation on a network installation.
    // The same workstation takes its claim over; another one only when the
    // server process that held the claim has ended. False when refused.
    bool ClaimLogin(const QString& u, const QString& workstation);

    // Whether the user exists and has no password set yet (a fresh
    // installation's system user), so the window can say how to begin.
    bool HasNoPasswordYet(const QString& u);

    // This workstation's address as the database server sees the connection.
    QString WorkstationAddress();

    // The installation kind a network login settles on: "admin" (any case)
    // works as the server installation, everyone else as a client.
    static TVersionType NetworkKindFor(const QString& userName);

private:
    void completeUser(TUser& user);
    QSqlDatabase m_db;
};

// Called after a successful check to load what the session needs (the
// structure and the custom structures); installed by those modules.
void SetSessionLoader(std::function<void(const QSqlDatabase&, const TUser&)> loader);
void RunSessionLoader(const QSqlDatabase& db, const TUser& user);
