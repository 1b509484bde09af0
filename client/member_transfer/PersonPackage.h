#pragma once
// Moving a person between installations by transfer package: the sending
// side writes every person set of the structure for him into a package,
// reads it back and checks it, and only then marks him as gone; the
// receiving side accepts the package only when it is of the expected kind,
// names nothing but person sets and their items and carries rows of the
// one person it announces, and then places him in a branch of its own.
//
// The person's photo travels as one more archive entry, "photo.png", not
// named in the package's table list: a reader that does not know it passes
// it over, and a package without it is received as before.

#include "client/member_transfer/DataManager.h"
#include "client/person/PersonPhotos.h"
#include "common/package/PackageInfo.h"

#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class TOpenStructure;

namespace PersonPackageMessages {
inline const QString InvalidPackage = QStringLiteral("无效的数据包！");
inline const QString NotMemberPackage = QStringLiteral("选择的不是党员转入信息包，请重新选择");
inline const QString NotApplicantPackage = QStringLiteral("选择的不是申请人员转入信息包，请重新选择");
inline const QString PersonExists = QStringLiteral("此人员在数据库中已存在，不予处理！");
inline const QString BranchCategory =
    QStringLiteral("接收组织类型应为“党支部、联合支部、党小组、未建党组织”，请重新选择！");
inline const QString BranchEmpty = QStringLiteral("接收党支部不能为空！");
inline const QString TypeEmpty = QStringLiteral("转入党支部变动类型不能为空！");
inline const QString DateLength = QStringLiteral("转离党支部日期长度应为8位！");
inline const QString DateEmpty = QStringLiteral("转入日期不能为空！");
inline const QString PackFailed = QStringLiteral("压缩文件失败，请重试！");
inline const QString Received = QStringLiteral("人员信息已经成功接收!");
inline const QString BadPhoto = QStringLiteral("数据包中的照片不是可以识别的图片，不予处理！");
} // namespace PersonPackageMessages

// One person set as it travels: the table and the items written for it.
// The archive entry of the person's photo (PNG, as the photos folder keeps it).
inline const QString kPersonPhotoEntry = QStringLiteral("photo.png");

struct TPersonSet {
    QString table;
    QStringList fields;
};

// The person sets of the structure that a transfer package carries: every
// set of the person businesses that the installation did not add itself,
// with its items less those added here and the computed ones. The main set
// comes first.
QList<TPersonSet> TransferPersonSets(TOpenStructure& structure);

// The branch-level categories a person may be placed in.
bool IsReceivingBranchCategory(const QString& orgCategory);

// What the sending user chose for the transfer.
struct TTransferOutChoice {
    QString changeType; // C0321, from ZB60
    QString newOrgName; // C0327
    QString outDate; // yyyymmdd
    bool applicants = false;
};

// Writes the person's package into folder and returns its path; a file of
// the same name stays, the new package gets "(2)", "(3)", ... after the
// name. The package is complete or not there at all. The person's photo in
// photos, when he has one, goes with it.
QString ComposePersonPackage(const QSqlDatabase& db, TOpenStructure& structure, const TTransferEntry& entry,
                             const TTransferOutChoice& choice, const QString& folder, const QString& password,
                             const TPersonPhotos& photos = TPersonPhotos());

// Reads the package back as a receiver would: its info document names the
// person and kind, every table's data file unpacks and holds exactly the
// rows the database has for him, and the photo entry is his photo's file
// (none when he has none). Throws EPackageError naming what differs.
void VerifyPersonPackage(const QSqlDatabase& db, TOpenStructure& structure, const QString& packagePath,
                         const TTransferEntry& entry, bool applicants, const QString& password,
                         const TPersonPhotos& photos = TPersonPhotos());

// The whole transfer of the persons, from the last to the first: package,
// verification, then the person marked as gone (one transaction each). A
// failure stops the run: persons already handled stay transferred, the
// failed one and the rest are untouched and his package removed. Returns
// the packages' paths.
QStringList TransferOutByPackage(const QSqlDatabase& db, TOpenStructure& structure, QList<TTransferEntry>& entries,
                                 const TTransferOutChoice& choice, const QString& folder, const QString& password,
                                 const TPersonPhotos& photos = TPersonPhotos());

// Where and how a received person is placed.
struct TPlacement {
    QString branch; // D0107 of the receiving branch
    QString changeType; // C0307, from ZB60
    QString date; // C0304, yyyymmdd
};

// Checks the choice in the written order, then the branch's category.
// Throws EVarnelError with the message.
void CheckPlacement(const QSqlDatabase& db, const TPlacement& placement);

// Places a person already in the database: organization relation, A0160 and
// the unit the member card offers first for the branch (PersonUnitNames: the
// branch's units, a party group without any takes its parent's).
void PlacePerson(const QSqlDatabase& db, const QString& personKey, const TPlacement& placement);

// The info of a transfer package of the kind; EPackageError with the
// written message otherwise.
TPackageInfo ReadTransferPackageInfo(const QString& packagePath, bool applicants);

// Receives the person of the package and places him, in one transaction.
// Refused (EPackageError / EVarnelError, the database unchanged): another
// kind, a damaged or cut package, tables that are not person sets, items the
// set does not have, rows of another person, a person already on the rolls,
// a photo entry that is not a picture. A photo entry becomes his photo in
// photos through the checks of a chosen picture (TPersonPhotos::Attach).
// Returns the person's key.
QString ReceivePersonPackage(const QSqlDatabase& db, TOpenStructure& structure, const QString& packagePath,
                             bool applicants, const TPlacement& placement, const QString& password,
                             const TPersonPhotos& photos = TPersonPhotos());
