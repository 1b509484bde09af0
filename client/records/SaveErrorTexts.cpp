/*
 * Turns a failed save into the text a list or card window shows. Conflicts are recognized by
 * exception type and database errors by SQLSTATE. Any other failure gives an empty string.
 */
#include "client/records/SaveErrorTexts.h"

#include "client/records/RecordConflict.h"
#include "common/errors/VarnelError.h"

namespace {

// SQLSTATE of the database error, "" for any other failure.
QString sqlStateOf(const std::exception& error)
{
    const auto* db = dynamic_cast<const EDatabaseError*>(&error);
    return db ? db->sqlState() : QString();
}

const QString kUniqueViolation = QStringLiteral("23505");
const QString kNotNullViolation = QStringLiteral("23502");

} // namespace

QString RecordListSaveErrorText(const std::exception& error)
{
    if (dynamic_cast<const ERecordConflict*>(&error))
        return QStringLiteral("其它用户已改变了这条记录的值，请先刷新，再修改！");
    const QString state = sqlStateOf(error);
    // The list checks the unique violation before the not-null one, while the card checks them the
    // other way round. The two also word the same code differently.
    if (state == kUniqueViolation)
        return QStringLiteral("输入重复！");
    if (state == kNotNullViolation)
        return QStringLiteral("必填项不能为空或输入重复！");
    return {};
}

QString RegCardSaveErrorText(const std::exception& error)
{
    const QString state = sqlStateOf(error);
    if (state == kNotNullViolation)
        return QStringLiteral("不能插入空值！");
    if (state == kUniqueViolation)
        return QStringLiteral("必填项不能为空或输入重复！");
    return {};
}
