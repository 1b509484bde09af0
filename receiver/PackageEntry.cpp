#include "receiver/PackageEntry.h"

#include "common/delivery/ReceivedList.h"
#include "common/package/FileNames.h"
#include "common/package/PackageInfo.h"
#include "receiver/LogText.h"

namespace PackageEntry {

QString NameProblem(const QString& name)
{
    const QString problem = PlainFileNameProblem(name);
    if (problem.isEmpty())
        return {};
    return QStringLiteral("文件名“%1”不可用（%2）。").arg(name.left(100), problem);
}

QString SizeProblem(const QString& name, qint64 size, qint64 maxFileSize)
{
    if (size <= maxFileSize)
        return {};
    return QStringLiteral("文件“%1”过大（%2 字节，最多 %3 字节）。").arg(name).arg(size).arg(maxFileSize);
}

void Enter(const QSqlDatabase& db, const TPackageInfo& info, const std::function<void(const QString&)>& log)
{
    const QString newer = ReceivedList::NewerReceived(db, info);
    ReceivedList::Enter(db, info);
    if (!newer.isEmpty() && log)
        log(EscapeControls(QStringLiteral("注意：数据包“%1”比已收到的【%2】%3的数据包旧。")
                               .arg(ReceivedList::FullName(info), info.OrgName, newer)));
}

bool Listed(const QSqlDatabase& db, const TPackageInfo& info)
{
    const QString fullName = ReceivedList::FullName(info);
    for (const ReceivedList::TRow& row : ReceivedList::Rows(db, ReceivedList::TFilter::All)) {
        if (row.fullName == fullName)
            return true;
    }
    return false;
}

} // namespace PackageEntry
