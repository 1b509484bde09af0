/*
 * Turns a database error into the exception kind the application's handler tells apart, testing
 * its SQLSTATE in a fixed order: division by zero first, then the conversion codes, then a lost
 * link, and otherwise the original error as it is.
 */
#include "common/database/DatabaseErrorMapping.h"

#include "common/errors/VarnelError.h"

namespace {

// The handler recognises a lost link by this text in the error description.
constexpr const char* kConnectionDead = "connection dead";

// An exception kind that only this file throws; what marks it for the handler is the message
// suffix built in MappedDatabaseError, not the class.
class EConnectionLost : public EVarnelError {
public:
    using EVarnelError::EVarnelError;
    QString className() const override { return QStringLiteral("EConnectionLost"); }
};

bool isConversion(const QString& state)
{
    return state == QLatin1String("22P02") || state == QLatin1String("22003") || state == QLatin1String("22007")
        || state == QLatin1String("22008") || state == QLatin1String("22018");
}

// With no SQLSTATE only the two message texts count, so any other error without a code falls
// through to the plain database error.
bool isConnectionLoss(const QString& state, const QString& message)
{
    // libpq reports a link that broke mid-statement without a SQLSTATE.
    if (state.isEmpty())
        return message.contains(QLatin1String("server closed the connection"))
            || message.contains(QLatin1String("no connection to the server"));
    return state.startsWith(QLatin1String("08")) || state == QLatin1String("57P01") || state == QLatin1String("57P02")
        || state == QLatin1String("57P03");
}

} // namespace

std::exception_ptr MappedDatabaseError(const EDatabaseError& e)
{
    const QString& state = e.sqlState();
    if (state == QLatin1String("22012"))
        return std::make_exception_ptr(EDivByZero(e.message()));
    if (isConversion(state))
        return std::make_exception_ptr(EConvertError(e.message()));
    // The message keeps the original text and gains the marker, for example "server closed the
    // connection unexpectedly (connection dead)".
    if (isConnectionLoss(state, e.message()))
        return std::make_exception_ptr(
            EConnectionLost(e.message() + QStringLiteral(" (") + QLatin1String(kConnectionDead) + QStringLiteral(")")));
    return std::make_exception_ptr(e);
}

// Rethrowing the mapped pointer means the caller's catch sees the mapped type, such as EDivByZero,
// rather than EDatabaseError.
void ThrowMappedDatabaseError(const EDatabaseError& e) { std::rethrow_exception(MappedDatabaseError(e)); }
