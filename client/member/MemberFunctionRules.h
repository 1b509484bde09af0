#pragma once
// What the member manager's functions refuse before they run, and the texts
// of its transfer reminders. No windows: the manager asks, shows the answer.

#include <QList>
#include <QString>

namespace MemberMessages {
inline const QString NoOrganizations = QStringLiteral("系统没有组织信息,请先录入组织信息！");
inline const QString NoMembers = QStringLiteral("列表中没有党员信息！");
inline const QString ChooseMemberUnit = QStringLiteral("请选择“党支部、联合支部、党小组或未建党组织”！");
inline const QString ChooseOrg = QStringLiteral("请先选择党组织！");
inline const QString InflowRefused = QStringLiteral("流入党员不能使用此功能！");
inline const QString NameEmpty = QStringLiteral("请先输入姓名或姓名简拼!");
inline const QString NameWithoutOrg = QStringLiteral("请先选中要查询的党组织!");
inline const QString NoApplicants = QStringLiteral("列表中没有申请入党人信息！");
inline const QString ChooseOrgForCheck = QStringLiteral("请先选择组织！");
inline const QString NotInThisEdition = QStringLiteral("此功能在测试版中暂未提供！");
} // namespace MemberMessages

// The manager as a function finds it.
struct TMemberFunctionState {
    bool hasNode = false; // an organization of the tree is selected
    QString nodeCategory; // its category (D0121)
    int listCount = 0; // members listed
    QString rowPersonCategory; // A0159 of the current row
};

// The refusal of the function in this state, or empty when it may run.
QString MemberFunctionRefusal(int functionId, const TMemberFunctionState& state);
// The same for the applicant manager and the former-member manager.
QString ApplicantFunctionRefusal(int functionId, const TMemberFunctionState& state);
QString FormerMemberFunctionRefusal(int functionId, const TMemberFunctionState& state);

// The reminder bits of the pending transfer flags of the user's
// organization: "0" 1, "1" 2, "2" 4, "3" and "4" 8, "6" 16, "9" 32.
int TransferNoticeMask(const QList<QString>& flags);
// The reminder question for the mask; empty when nothing is pending. A lone
// transfer-out request gets the short question when allowShort.
QString TransferNoticeText(int mask, bool allowShort = true);
// Whether users of an organization of this category get the reminders
// (committees of branches and below, and unit-level organizations do not).
bool OrgCategoryGetsTransferNotices(const QString& orgCategory);
