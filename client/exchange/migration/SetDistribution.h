#pragma once
// Handing the installation's own information sets down to its subordinates:
// a package of kind "信息体系结构" with the metadata of the chosen sets
// (sets, items, code-table references, links, what each business shows)
// and the installation's own code tables they use. The receiver replaces
// exactly those sets' metadata, creates what is missing (code tables, the
// sets' tables and columns) and marks the sets as defined by its superior.

#include "common/package/PackageError.h"
#include "common/package/PackageInfo.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class TOpenStructure;
class TBusiness;

namespace DistributionMessages {
inline const QString NothingChosen = QStringLiteral("请先选择要下放信息集！");
inline const QString NoPath = QStringLiteral("请先选择保存位置！");
inline const QString Sent = QStringLiteral("执行成功，文件包已保存在【%1】文件夹下");
inline const QString SendFailed = QStringLiteral("出现异常，执行失败！");
inline const QString NotOwnSet = QStringLiteral("信息集【%1】不是本单位定义的信息集，不能下发。");
inline const QString NotStructurePackage = QStringLiteral("您选择的不是信息集下发包，请重新选择");
inline const QString BadTableName = QStringLiteral("数据包中的表名“%1”无效，拒绝接收。");
inline const QString BadCondition = QStringLiteral("数据包中的条件“%1”不是信息集条件，拒绝接收。");
inline const QString BadRow = QStringLiteral("数据包中的%1行无效（%2），拒绝接收。");
inline const QString StandardSet = QStringLiteral("数据包中的信息集【%1】是本系统的标准信息集，拒绝接收。");
inline const QString Received = QStringLiteral("接收成功！");
inline const QString ReceiveFailed = QStringLiteral("接收失败！");
} // namespace DistributionMessages

// The businesses that offer sets for distribution, in the order the
// dialog's tree shows them (third, first, second, then the rest), each with
// its own sets (owned otSelf); businesses without such sets are left out.
struct TDistributableBusiness {
    TBusiness* business = nullptr;
    QStringList sets;
};
QList<TDistributableBusiness> DistributableSets(TOpenStructure& structure);

struct TDistributionRequest {
    QStringList sets;
    QString orgName;
    QString orgCode;
    QString packagePath;
    QString password;
    QDate day = QDate::currentDate();
};

struct TDistributionPackage {
    TPackageInfo info;
    QStringList codeTables;
};

// Writes the package (complete or not at all). Refuses (EVarnelError) an
// empty choice and a set that is not the installation's own.
TDistributionPackage SendSetDistribution(const QSqlDatabase& db, TOpenStructure& structure,
                                         const TDistributionRequest& request);

// Whether a condition of a package is one of the forms distribution packages
// carry: comparisons of a metadata column with a quoted name, joined by AND
// and OR, in brackets. Nothing else (no other words, numbers, operators,
// quotes inside names, comments or semicolons) passes.
bool IsDistributionCondition(const QString& condition);

struct TDistributionReceipt {
    TPackageInfo info;
    QStringList sets; // received
    QStringList createdTables; // sets' tables and code tables created here
    QStringList keptCodeTables; // standard code tables left as they were
};

// Receives the package in one transaction with its log entry. Everything in
// it is checked first; a package that does not pass is refused
// (EPackageError with the reason) with nothing changed. Received sets are
// otSuper, or otSelf when the package comes from the user's own organization.
// The caller reloads the structure afterwards.
TDistributionReceipt ReceiveSetDistribution(const QSqlDatabase& db, const QString& packagePath, const QString& password,
                                            const QString& userOrgCode);
