#pragma once
#include <QDate>
#include <QString>
#include <QStringList>

// The kinds of data package (the info document's DataType), their folders
// below the installation folder and their file names.
namespace PackageKind {
inline const QString Report = QStringLiteral("信息上报");
inline const QString Return = QStringLiteral("信息返还");
inline const QString WholeOrgTransfer = QStringLiteral("整建制转出");
inline const QString Backup = QStringLiteral("信息备份");
inline const QString Structure = QStringLiteral("信息体系结构");
inline const QString MemberTransfer = QStringLiteral("党员转出");
inline const QString ApplicantTransfer = QStringLiteral("申请人转出");
inline const QString ReportData = QStringLiteral("报表数据");
inline const QString FixCondition = QStringLiteral("FixCondition");
inline const QString OrgExport = QStringLiteral("OrgExport");

QStringList All();
// FixCondition and OrgExport are bare archives with an "info.xml" member;
// every other kind is a composite package.
bool IsPlain(const QString& dataType);
} // namespace PackageKind

// Folders below the installation folder, with "/" separators.
namespace PackageFolder {
inline const QString SendOut = QStringLiteral("信息输出/发送信息");
inline const QString WholeOrgOut = QStringLiteral("信息输出/整建制转出");
inline const QString ReportOut = QStringLiteral("信息输出/上报报表");
inline const QString FixConditionOut = QStringLiteral("信息输出/固定查询条件");
inline const QString PersonOut = QStringLiteral("信息输出/人员转出");
inline const QString PersonIn = QStringLiteral("信息输入/人员转入");
inline const QString PersonInScratch = QStringLiteral("信息输入/人员转入/数据包");
inline const QString Received = QStringLiteral("信息输入/接收信息");
inline const QString ReceivedScratch = QStringLiteral("信息输入/接收信息/数据包");
inline const QString BackupIn = QStringLiteral("信息输入/备份信息");
inline const QString FixConditionInScratch = QStringLiteral("信息输入/固定查询条件/数据包");
inline const QString InputRoot = QStringLiteral("信息输入");
// Scratch folders below the folder chosen for a package.
inline const QString ExportScratchName = QStringLiteral("文件包");
inline const QString PackScratchName = QStringLiteral("数据包");
} // namespace PackageFolder

inline const QString kPackageExtension = QStringLiteral(".rar");
inline const QString kPlainInfoName = QStringLiteral("info.xml");

// "yyyy.mm.dd", the date format of SendDate and of package names.
QString PackageDateText(const QDate& date);

// The names before ".rar". Every part is made fit for a file name first.
QString ExportPackageName(const QString& orgName, const QString& orgCode, const QString& kindCaption,
                          const QDate& date);
QString StructurePackageName(const QString& orgName, const QString& orgCode, const QDate& date);
QString TransferPackageName(const QString& personName, const QString& leavingDate);
// How the import dialog shows a package.
QString PackageDisplayName(const QString& orgName, const QString& orgCode, const QString& dataType,
                           const QString& sendDate);
// The data file of a table: the table's name and ".xml".
QString DataFileName(const QString& tableName);
