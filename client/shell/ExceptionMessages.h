#pragma once
#include <QString>

#include <exception>

// What the application's exception handler knows of an exception: the kind's
// name and its message.
struct TExceptionText {
    enum class Kind { DivByZero, AccessViolation, Database, FileOpen, Convert, Other };
    Kind kind = Kind::Other; // the family the kind belongs to (descendants included)
    QString className;
    QString message;
};
TExceptionText DescribeException(const std::exception& e);

// The one message shown for an exception that reached the application,
// chosen by the first rule that fits: the kind (division by zero, invalid
// memory, database, file, conversion), then "connection dead" in the error
// text, then the general message.
QString ExceptionMessageFor(const TExceptionText& e);

// "错误类型:" + kind + " " + CRLF + "错误描述:" + message.
QString ExceptionErrorText(const TExceptionText& e);
