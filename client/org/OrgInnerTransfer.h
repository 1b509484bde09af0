#pragma once
// Moving a whole organization, with everything below it, under another
// organization of the same installation, with a new code: the new parent
// goes into D0127 and the code prefix changes in every table, in one
// transaction with its log entry (ReCodeOrganization).

#include "client/shell/User.h"

#include <QSqlDatabase>
#include <QString>

namespace OrgInnerTransferMessages {
inline const QString NoDestination = QStringLiteral("请先选择目的党组织！");
inline const QString Same = QStringLiteral("被转移组织和目的组织不能是同一组织！");
inline const QString BelowSource = QStringLiteral("目的组织不能是被转移党组织的下级！");
inline const QString Category = QStringLiteral("目标组织的组织类别必须大于所转组织！");
inline const QString NoSection = QStringLiteral("请先填写转移后的新代码！");
inline const QString SectionLength = QStringLiteral("新代码应当为三位！");
inline const QString SectionBlank = QStringLiteral("新代码中不应有空格！");
inline const QString Taken = QStringLiteral("新的党组织代码出现重复，请重新填写！");
inline const QString Done = QStringLiteral("组织转移成功！");
inline const QString Failed = QStringLiteral("组织转移失败！");
} // namespace OrgInnerTransferMessages

// The category an organization is compared as: joint branches as branches,
// and so on ("632=631;521=611;...").
QString ComparedOrgCategory(const QString& category);

// The proposed last section of the moved organization's new code below the
// destination: the first free section after its children's greatest, "001"
// without children (sections count 0-9 then A-Z in each place).
QString ProposedTransferSection(const QSqlDatabase& db, const QString& destination);

// The refusal of moving source below destination with the new last section,
// in the written order, or empty. The section is the user's entry, untrimmed.
QString OrgInnerTransferRefusal(const QSqlDatabase& db, const QString& source, const QString& destination,
                                const QString& section);

// Moves source below destination as destination + "." + section (after the
// refusal above was empty). Returns the re-coding's own refusal (scope, ...)
// or empty when moved; throws EDatabaseError when the database fails,
// leaving everything as it was.
[[nodiscard]] QString MoveOrganization(const QSqlDatabase& db, TUser& user, const QString& source,
                                       const QString& destination, const QString& section);
