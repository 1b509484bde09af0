/*
 * Lists the package kinds and builds the names under which packages and their data files are
 * stored and shown. Each name is joined from its parts with underscores or fixed text. The export,
 * structure and transfer names are then passed through FileNamePart; the display name and the data
 * file name are not.
 */
#include "common/package/PackageKinds.h"

#include "common/package/FileNames.h"

QStringList PackageKind::All()
{
    return {Report,     Return,       WholeOrgTransfer, Backup, Structure, MemberTransfer, ApplicantTransfer,
            ReportData, FixCondition, OrgExport};
}

// Only these two kinds count as plain. Every other text, including an unknown DataType, is treated
// as a composite package.
bool PackageKind::IsPlain(const QString& dataType) { return dataType == FixCondition || dataType == OrgExport; }

QString PackageDateText(const QDate& date) { return date.toString(QStringLiteral("yyyy.MM.dd")); }

QString ExportPackageName(const QString& orgName, const QString& orgCode, const QString& kindCaption, const QDate& date)
{
    return FileNamePart(orgName + u'_' + orgCode + u'_' + kindCaption + u'_' + PackageDateText(date));
}

QString StructurePackageName(const QString& orgName, const QString& orgCode, const QDate& date)
{
    // Only the last three characters of the code are used, or the whole code when it is shorter.
    // Example: code "12345" gives "345".
    return FileNamePart(orgName + u'_' + orgCode.right(3) + u'_' + PackageKind::Structure + u'_'
                        + PackageDateText(date));
}

QString TransferPackageName(const QString& personName, const QString& leavingDate)
{
    // There is no separator between the fixed text and leavingDate.
    return FileNamePart(personName + QStringLiteral("_转出信息") + leavingDate);
}

QString PackageDisplayName(const QString& orgName, const QString& orgCode, const QString& dataType,
                           const QString& sendDate)
{
    // Not passed through FileNamePart, because it is only shown and never used as a file name.
    return orgName + u'_' + orgCode.right(3) + u'_' + dataType + u'_' + sendDate;
}

QString DataFileName(const QString& tableName) { return tableName + QStringLiteral(".xml"); }
