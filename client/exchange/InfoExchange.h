#pragma once
// Reporting an organization's records between installations. The export
// writes every information set of the organization's subtree (organization
// sets by D0107, person sets by the persons who belong to it) into a
// composite package of one of four kinds; the import merges such a package
// into the database in one transaction, replacing the records of the
// organization it is about.

#include "common/package/PackageError.h"
#include "common/package/PackageInfo.h"

#include <QDate>
#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

class TOpenStructure;

namespace InfoExchangeMessages {
inline const QString NoOrg = QStringLiteral("请先选择一个单位组织！");
inline const QString NoPath = QStringLiteral("请先选择一个存储路径！");
inline const QString NoUserOrg = QStringLiteral("库中没有任何组织信息，无法进行信息上报");
inline const QString OwnOrgOut = QStringLiteral("非管理员不能转出根机构");
inline const QString DeleteFailed = QStringLiteral("删除被转出组织信息时出现问题。组织没有被删除");
inline const QString ExportFailed = QStringLiteral("出现异常，执行失败！");
inline const QString InvalidPackage = QStringLiteral("无效的数据包！");
inline const QString NotInfoReceive = QStringLiteral("【信息接收】功能只能接收信息上报包及信息返还包信息");
inline const QString NotBackup = QStringLiteral("您选择的不是信息备份包，请重新选择");
inline const QString NotWholeOrg = QStringLiteral("您选择的不是整建制转出信息包，请重新选择");
inline const QString NotOwnBackup = QStringLiteral("不是本机构的备份信息");
inline const QString ReturnNeedsEmpty = QStringLiteral("接收返还信息，数据库不能存在数据，请先清空库中的数据");
inline const QString EmptyCannotReceive = QStringLiteral("空库无法接收上报信息");
// What an installation without its own organization must create first: %1
// the reporting organization's name, %2 its code, %3 its superior's code,
// %4 the top code of its tree.
inline const QString EmptyCannotReceiveHint =
    QStringLiteral("：请先建立本单位的党组织，即上报单位“%1”（%2）的上级党组织，代码为“%3”；"
                   "或建立与上报单位同属顶层代码“%4”的党组织。");
inline const QString CodeMismatch = QStringLiteral("当前用户根单位编码为【%1】，与数据包编码不匹配，无法接收。");
inline const QString ReceiveFailed = QStringLiteral("接收失败！");
inline const QString ResumeFailed = QStringLiteral("恢复失败！");
inline const QString Received = QStringLiteral("接收成功！");
inline const QString Resumed = QStringLiteral("恢复成功！");
// A user logged in as his own role receives only into his subtree: %1 the
// package's organization name, %2 its code here.
inline const QString OutsideOwnScope =
    QStringLiteral("信息包的党组织“%1”（%2）不在当前用户管理的党组织范围内，不予接收！");
inline const QString PersonOutsideOwnScope =
    QStringLiteral("数据包中人员“%1”所在的党组织“%2”不在当前用户管理的党组织范围内，不予接收！");
inline const QString CodeTaken =
    QStringLiteral("党组织代码【%1】已被使用，整建制转入的党组织不能放在已有的党组织处，请另选接收位置。");
inline const QString OlderPackage =
    QStringLiteral("已经接收过【%1】%2的数据包，选择的数据包（%3）比它旧，接收后将以旧数据替换新数据。");
} // namespace InfoExchangeMessages

enum class TExportKind { Report, Return, WholeOrgTransfer, Backup };
// The package kind (DataType) and caption part of the package name.
QString ExportKindName(TExportKind kind);

enum class TImportMode { InfoReceive, InfoClassReceive, InfoResume };

// One information set as it travels: an organization set (keyed by D0107)
// or a person set (keyed by A0000), with the items written for it.
struct TExchangeSet {
    QString table;
    bool organizationSet = false;
    QStringList fields;
};

// The sets of the structure that packages carry: every set of the
// organization and person businesses (D, A, C) that the installation did
// not add itself, with its items less those added here and the computed
// ones; sets without their key are left out.
QList<TExchangeSet> ExchangeSets(TOpenStructure& structure);

struct TExportRequest {
    TExportKind kind = TExportKind::Report;
    QString orgCode;
    QString orgName;
    QString packagePath; // the ".rar" file to write (replaced only when complete)
    QString password;
    QDate day = QDate::currentDate();
};

struct TExportResult {
    QStringList tables;
    QMap<QString, qint64> rows; // per table
    qint64 persons = 0; // ItemCount
};

// Writes the package. Throws EVarnelError / EPackageError with the reason;
// no package is left behind on failure. progress (when given) is called
// after each set.
TExportResult ExportInformation(const QSqlDatabase& db, TOpenStructure& structure, const TExportRequest& request,
                                const std::function<void(int done, int total)>& progress = {});

// The whole-organization transfer: in one transaction, the package is
// written, read back and checked against the rows, and only then is the
// organization deleted here with its subtree and its persons (those not
// bound to an organization outside it). Any failure leaves the
// organization in place and no package behind.
TExportResult TransferOrganizationOut(const QSqlDatabase& db, TOpenStructure& structure, const TExportRequest& request,
                                      const std::function<void(int done, int total)>& progress = {});

// Reads a package and checks that it is of a kind the mode accepts.
// Throws EPackageError with the message to show.
TPackageInfo ReadImportPackageInfo(const QString& packagePath, TImportMode mode);

struct TImportRequest {
    TImportMode mode = TImportMode::InfoReceive;
    QString packagePath;
    QString password;
    QString userOrgCode; // the importing user's organization
    QString targetCode; // InfoClassReceive: the code the organization gets here
    // Accept a package older than one already imported for the same
    // organization (otherwise EOlderPackage).
    bool acceptOlder = false;
    // The received-list row of the package, marked imported in the
    // import's transaction; 0 for a package chosen by hand.
    qint64 receivedId = 0;
    // Who the operation log names: the current user when empty (an import
    // run by a service names the service).
    QString logUser;
    // The tidy-up rule's settings.
    qint64 initRecordCount = 0;
    qint64 changeDegree = 0;
};

struct TImportResult {
    TPackageInfo info;
    QMap<QString, qint64> rows; // per table, as read from the package
    bool tidied = false;
    QString signer; // the signing key's fingerprint, empty when unsigned
    QString signState; // as the received list shows it
};

// Raised before anything changes when a newer package of the same
// organization has already been imported; the caller may ask the user and
// import again with acceptOlder.
VARNEL_ERROR_KIND(EOlderPackage, EPackageError)

// Merges the package into the database in one transaction (see the
// source for the rules), then refreshes the statistics when the tidy-up
// rule asks for it. Refusals throw EPackageError / EVarnelError with the
// database unchanged.
TImportResult ImportInformation(const QSqlDatabase& db, TOpenStructure& structure, const TImportRequest& request,
                                const std::function<void(int done, int total)>& progress = {});
