#pragma once
// The transfer records of a network installation: a person transferred out
// to another organization of the same database waits in
// SYS_PARTYMEMBER_TRANSFER until the receiving organization accepts or
// refuses him. The records are addressed to handling organizations: branches
// and the like do not handle transfers themselves, the nearest organization
// above them that does.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// One person in a transfer.
struct TTransferEntry {
    QString PartyMemberId; // A0000
    QString PartyMemberName; // A0101
    QString OrgCode; // the person's organization; the sending handling organization once added
    QString OrgName;
    QString ReceiveOrgCode;
    QString ReceiveOrgName;
    QString FileName;
    QString PersonStatus; // A0159 before the transfer
    QString UsableDate; // "YYYY-MM-DD", the last day the receiver may accept
    QString OutDate; // "YYYYMMDD"
    QString ReceiveDate;
    QString PartyType; // "1" sent by a handling organization, "0" by a branch
    QString Flag;
    QString OldOutDate; // C0317 before the transfer
    QString OldOutType; // C0321 before the transfer
    bool Pending = true;
};

namespace TransferMessages {
inline const QString AlreadyOut = QStringLiteral("为已转出党员，不能再转出！");
inline const QString OrgMissing = QStringLiteral("党组织“%1”不存在！");
inline const QString OrgCircle = QStringLiteral("党组织“%1”的上级关系有循环，不能确定办理转接的党组织！");
} // namespace TransferMessages

// Organizations of these categories (branches, party groups, unorganized
// units and the like) leave transfers to the organization above them.
bool IsBranchLevelCategory(const QString& orgCategory);

class TDataManager {
public:
    explicit TDataManager(QSqlDatabase db) : m_db(std::move(db)) { }

    // The nearest organization, from the code upwards, whose category is not
    // branch-level. Throws EVarnelError when an organization on the way is
    // missing or the parents run in a circle.
    QString ResolveTransferOrg(const QString& code) const;
    // Writes the transfer row of the entry, sent by the user's organization:
    // a handling organization sends it approved (type and flag "1"), a
    // branch-level one asks its parent first ("0"). entry.OrgCode becomes the
    // sending code, PartyType and Flag are set.
    void AddTransfer(TTransferEntry& entry, const QString& userOrgCode) const;
    // Marks the person as leaving: a member's C03 gets the out date, the
    // change type and the new organization's name, and on a medium transfer
    // the category "6" (on the network he stays until accepted); an
    // applicant leaving on a medium loses his rows of the person sets. Any
    // other category is refused (EVarnelError, "<name>为已转出党员，不能再转出！").
    void UpdateLeavingPerson(const TTransferEntry& entry, const QString& changeType, const QString& newOrgName,
                             bool medium, const QStringList& personSets) const;
    // Sets the record's flag, keyed by the person and the sending organization.
    void SetTransferFlag(const TTransferEntry& entry, const QString& flag) const;

private:
    QSqlDatabase m_db;
};
