#pragma once
#include "client/rights/Role.h"
#include "client/shell/User.h"

#include <QSet>
#include <QSqlDatabase>

#include <memory>
#include <optional>

class TCustomStructure;
class TOpenStructure;

// Users, roles and granted rights. A right is one row or none.
class IRightManager {
public:
    virtual ~IRightManager() = default;

    // The custom structures of all businesses over the model (the user id
    // names whose structure rights apply; every user sees the same today).
    virtual std::unique_ptr<TCustomStructure> LoadCustomStructure(const QString& userId, TOpenStructure* model) = 0;

    virtual bool AddRole(const TRole& role) = 0;
    virtual bool UpdateRole(const TRole& role) = 0;
    virtual bool DeleteRole(const TRole& role) = 0;
    virtual std::optional<TUser> GetUserById(int userId) = 0;
    virtual std::optional<TUser> GetUserByLog(const QString& userLog) = 0;
    virtual std::optional<TRole> GetRole(int roleId) = 0;
    // New users are never system users. The password is stored as a hash.
    virtual bool AddUser(const TUser& user, const QString& password) = 0;
    // Changes name, login, organization and function-right text; the
    // password only when a new one is given. False (nothing changed) when
    // the user no longer exists; database errors are thrown.
    virtual bool UpdateUser(const TUser& user, const std::optional<QString>& newPassword = std::nullopt) = 0;
    // False (nothing removed) for a system user or one that no longer
    // exists; database errors are thrown.
    virtual bool DeleteUser(const TUser& user) = 0;
    virtual void SetRight(int ownerId, const QString& rightId, const QString& rightType, bool forRole, bool grant) = 0;

    // The function numbers the user may use: every available function for
    // the system user; otherwise the available ones that are not grantable,
    // plus the grantable ones granted to the user or to the user's role.
    virtual QSet<int> FunctionRights(const TUser& user) = 0;
};

class TRightDBManager : public IRightManager {
public:
    explicit TRightDBManager(QSqlDatabase db);

    std::unique_ptr<TCustomStructure> LoadCustomStructure(const QString& userId, TOpenStructure* model) override;
    bool AddRole(const TRole& role) override;
    bool UpdateRole(const TRole& role) override;
    bool DeleteRole(const TRole& role) override;
    std::optional<TUser> GetUserById(int userId) override;
    std::optional<TUser> GetUserByLog(const QString& userLog) override;
    std::optional<TRole> GetRole(int roleId) override;
    bool AddUser(const TUser& user, const QString& password) override;
    bool UpdateUser(const TUser& user, const std::optional<QString>& newPassword = std::nullopt) override;
    bool DeleteUser(const TUser& user) override;
    void SetRight(int ownerId, const QString& rightId, const QString& rightType, bool forRole, bool grant) override;
    QSet<int> FunctionRights(const TUser& user) override;

private:
    std::optional<TUser> userWhere(const QString& column, const QVariant& value);
    void syncLogin(int userId, const QString& oldLog, const std::optional<QString>& password);
    QSqlDatabase m_db;
};

// System administration (the functions below 24) is open to the system user
// and to a user granted at least one of its functions.
bool MayUseSystemAdministration(const QSqlDatabase& db, const TUser& user);
