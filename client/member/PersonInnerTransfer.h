#pragma once
// Moving persons (applicants, members or former members) from one
// organization to another of the same installation: each person's
// organization, unit and branch relation change together, all persons in
// one transaction.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

enum class TTransferredPersons { Applicants, Members, FormerMembers };

namespace PersonInnerTransferMessages {
inline const QString NoSource = QStringLiteral("请先选择调出组织！");
inline const QString Same = QStringLiteral("调出组织与调入组织为同一组织！");
inline const QString NoDestination = QStringLiteral("请先选择调入组织！");
inline const QString Category = QStringLiteral("转入组织类型应为“党支部、联合支部、党小组、未建党组织”，请重新选择！");
inline const QString Question = QStringLiteral("是否要将所选人员转出？");
inline const QString NoOrganizations = QStringLiteral("系统中没有党组织数据,请先建库！");
QString NoPerson(TTransferredPersons kind);
QString Done(TTransferredPersons kind);
QString Failed(TTransferredPersons kind);
} // namespace PersonInnerTransferMessages

// The persons of the kind directly in the organization, as the window lists
// them: key and name, in the written order.
QList<QPair<QString, QString>> TransferablePersons(const QSqlDatabase& db, TTransferredPersons kind,
                                                   const QString& orgCode);

// The refusal in the written order, or empty.
QString PersonInnerTransferRefusal(const QSqlDatabase& db, TTransferredPersons kind, const QString& source,
                                   const QString& destination, const QStringList& keys);

// The unit a person moved into the organization belongs to: its first unit,
// or for a party group without units its parent's first unit, or empty.
QString TransferUnit(const QSqlDatabase& db, const QString& destination);

// Moves the persons (after the refusal above was empty). All or nothing:
// throws EDatabaseError when any part fails, leaving everything as it was.
void MovePersons(const QSqlDatabase& db, TTransferredPersons kind, const QStringList& keys, const QString& destination);
