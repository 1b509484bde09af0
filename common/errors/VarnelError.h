#pragma once
// The exceptions of the whole system. Every failure is one of these, carrying
// a message a user can read; the application's handler chooses what to show
// by the kind (see shell/ExceptionHandler).

#include <QString>

#include <exception>

class EVarnelError : public std::exception {
public:
    explicit EVarnelError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) { }
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }
    // The kind's name, as the handler writes it into the log ("错误类型:").
    virtual QString className() const { return QStringLiteral("EVarnelError"); }

private:
    QString m_message;
    QByteArray m_utf8;
};

#define VARNEL_ERROR_KIND(Name, Base)                                                                                  \
    class Name : public Base {                                                                                         \
    public:                                                                                                            \
        using Base::Base;                                                                                              \
        QString className() const override { return QStringLiteral(#Name); }                                           \
    };

// A database statement or connection failed. sqlState() is the five-character
// SQLSTATE when the server gave one.
class EDatabaseError : public EVarnelError {
public:
    explicit EDatabaseError(QString message, QString sqlState = {})
        : EVarnelError(std::move(message)), m_sqlState(std::move(sqlState))
    { }
    const QString& sqlState() const { return m_sqlState; }
    QString className() const override { return QStringLiteral("EDatabaseError"); }

private:
    QString m_sqlState;
};

VARNEL_ERROR_KIND(EConvertError, EVarnelError) // a text that should be a number or date is not
VARNEL_ERROR_KIND(EFOpenError, EVarnelError) // a file cannot be opened or created
VARNEL_ERROR_KIND(EDivByZero, EVarnelError) // a division by zero in a computed value
VARNEL_ERROR_KIND(EAccessViolation, EVarnelError) // an invalid memory access caught as an error
VARNEL_ERROR_KIND(EConfigError, EVarnelError) // the installation or its settings cannot be used
VARNEL_ERROR_KIND(ENotAvailable, EVarnelError) // a function this build does not offer yet
