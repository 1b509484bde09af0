#pragma once
#include "common/delivery/PackageTrust.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>

#include <functional>

struct TUser;

// The organization tree travels between installations as a package of kind
// "OrgExport": an archive holding the info document and D01.xml with every
// organization. It seeds a new installation with the tree of another.

// Where the dialogs start: "信息输出/组织树导出" and "信息输入/组织树导入" in the
// installation folder (created when missing).
QString OrgTreeExportFolder();
QString OrgTreeImportFolder();

// The proposed name of an export: first organization's name and code,
// "_导出信息_", the day as yyyy.MM.dd, ".rar".
QString OrgTreeExportFileName(const QString& firstName, const QString& firstCode, const QDate& day);

// Writes the whole organization table into the package at target (replaced
// only when complete), signed with the installation's key. Throws EPackageError ("压缩文件失败，请重试！" when the
// archive cannot be made) or EDatabaseError.
void ExportOrgTree(const QSqlDatabase& db, const QString& target, const QString& firstCode, const QString& firstName);

struct TOrgTreeImport {
    int rows = 0;
    QString topCode; // the first top organization: the importing user's organization now
    QString topName;
    PackageTrust::TVerdict trust; // who signed the package
};

// Loads an organization-tree package into an empty organization table, all
// or nothing, and makes the first top organization the user's own (in the
// session's user and in his stored account). Refusals (EPackageError, the
// table unchanged): organizations already exist; the package cannot be
// unpacked ("解压文件失败，请重试！"); it is of another kind ("不是组织树导出包，
// 请重选！"); an organization code is missing, malformed, repeated, or does
// not continue its parent's code; the signature does not verify, the package
// is signed by another key than the one pinned for the organization its
// info document names, or it is unsigned where signatures are demanded
// (PackageTrust::Judge; JudgeUnnamed when it names none).
TOrgTreeImport ImportOrgTree(const QSqlDatabase& db, const QString& package, TUser& user,
                             const std::function<void(int done, int total)>& progress = {});
