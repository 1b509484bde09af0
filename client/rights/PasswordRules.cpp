#include "client/rights/PasswordRules.h"

#include "client/shell/User.h"

namespace {

// The rules every new password of a network installation and of the user
// administration follows. Compared trimmed, as the password is stored
// trimmed: "908172 " would otherwise become the default password.
QString PasswordShapeRefusal(const QString& password, const QString& confirmation)
{
    const QString p = password.trimmed();
    if (p.isEmpty())
        return QStringLiteral("密码不能为空");
    if (confirmation.trimmed().isEmpty())
        return QStringLiteral("确认密码不能为空");
    if (p == QLatin1String(kDefaultPassword))
        return QStringLiteral("密码不能为初始密码");
    if (p.size() < 6)
        return QStringLiteral("密码不能少于6位");
    return QString();
}

} // namespace

QString PasswordChangeRefusal(const QString& password, const QString& confirmation, bool strict)
{
    if (strict) {
        const QString refusal = PasswordShapeRefusal(password, confirmation);
        if (!refusal.isEmpty())
            return refusal;
    }
    if (password.trimmed() != confirmation.trimmed())
        return QStringLiteral("密码与重复密码输入应该一致！请确认输入是否正确！");
    return QString();
}

QString UserPasswordRefusal(const QString& password, const QString& confirmation)
{
    const QString refusal = PasswordShapeRefusal(password, confirmation);
    if (!refusal.isEmpty())
        return refusal;
    if (password.trimmed() != confirmation.trimmed())
        return QStringLiteral("密码与确认密码输入不一致！请重新确认！");
    return QString();
}
