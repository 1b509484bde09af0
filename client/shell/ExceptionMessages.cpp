/*
 * Turns a caught std::exception into a kind, a class name and a message, and then into the one
 * text the exception handler shows.
 */
#include "client/shell/ExceptionMessages.h"

#include "common/errors/VarnelError.h"

#include <new>

TExceptionText DescribeException(const std::exception& e)
{
    using Kind = TExceptionText::Kind;
    // The casts are tried in order and the first family that matches wins; every EVarnelError
    // keeps its own class name and message.
    if (const auto* v = dynamic_cast<const EVarnelError*>(&e)) {
        Kind kind = Kind::Other;
        if (dynamic_cast<const EDivByZero*>(&e))
            kind = Kind::DivByZero;
        else if (dynamic_cast<const EAccessViolation*>(&e))
            kind = Kind::AccessViolation;
        else if (dynamic_cast<const EDatabaseError*>(&e))
            kind = Kind::Database;
        else if (dynamic_cast<const EFOpenError*>(&e))
            kind = Kind::FileOpen;
        else if (dynamic_cast<const EConvertError*>(&e))
            kind = Kind::Convert;
        return {kind, v->className(), v->message()};
    }
    // Allocation failure gets its own class name and message.
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return {Kind::Other, QStringLiteral("EOutOfMemory"), QStringLiteral("内存不足")};
    return {Kind::Other, QStringLiteral("Exception"), QString::fromUtf8(e.what())};
}

QString ExceptionErrorText(const TExceptionText& e)
{
    return QStringLiteral("错误类型:") + e.className + QStringLiteral(" ") + QStringLiteral("\r\n")
        + QStringLiteral("错误描述:") + e.message;
}

QString ExceptionMessageFor(const TExceptionText& e)
{
    using Kind = TExceptionText::Kind;
    switch (e.kind) {
    case Kind::DivByZero: return QStringLiteral("除数不能为零，无法完成此操作！");
    case Kind::AccessViolation: return QStringLiteral("访问了无效的内存区域，无法完成此操作！");
    case Kind::Database: return QStringLiteral("数据库操作出现错误，无法完成此操作！");
    case Kind::FileOpen: return QStringLiteral("文件不能打开，无法完成此操作！");
    case Kind::Convert: return QStringLiteral("类型转换失败，无法完成此操作！");
    case Kind::Other: break;
    }
    // Only Other reaches this check, which searches the whole error text, class name included.
    if (ExceptionErrorText(e).contains(QLatin1String("connection dead")))
        return QStringLiteral("数据库链接意外中断，无法完成此操作！");
    return QStringLiteral("程序出现异常，无法完成此操作！");
}
