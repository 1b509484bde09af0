/*
 * Builds, checks and reads single-person transfer packages. On the sending side,
 * TransferOutByPackage composes one package per person from the sets TransferPersonSets lists.
 * Then, inside a transaction holding his A01 row, VerifyPersonPackage unpacks it and compares it
 * with the database before UpdateLeavingPerson is called; a failure deletes that package. On the
 * receiving side, ReceivePersonPackage checks kind, table names, columns, keys and signature and
 * decodes the photo. Only then, in one transaction, does it replace the person's rows and call
 * PlacePerson, after CheckPlacement has validated the branch choice.
 */
#include "client/member_transfer/PersonPackage.h"

#include "client/exchange/RowsetTables.h"
#include "client/person/PersonUnits.h"
#include "client/records/RowScope.h"
#include "client/structure/OpenStructure.h"
#include "common/database/SqlExec.h"
#include "common/delivery/PackageTrust.h"
#include "common/errors/VarnelError.h"
#include "common/package/PackageError.h"
#include "common/package/PackageHelper.h"
#include "common/package/PackageKinds.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

namespace {

// Every set that travels must carry this key column; it ties each row to one person on both sides.
const QString kKey = QStringLiteral("A0000");
const QString kMainSet = QStringLiteral("A01");

// The businesses whose sets describe a person (basic data and the
// membership sets); organizations and the unit library are not his.
bool isPersonBusiness(const QString& businessType)
{
    // Compared without case, so 'a' and 'c' business types count as well.
    return businessType.compare(QLatin1String("A"), Qt::CaseInsensitive) == 0
        || businessType.compare(QLatin1String("C"), Qt::CaseInsensitive) == 0;
}

bool isMemberCategory(const QString& c) { return c == QLatin1String("4") || c == QLatin1String("5"); }
bool isApplicantCategory(const QString& c)
{
    return c == QLatin1String("1") || c == QLatin1String("2") || c == QLatin1String("3");
}

// The DataType tag written into a package and required again by VerifyPersonPackage and
// ReadTransferPackageInfo.
QString kindOf(bool applicants) { return applicants ? PackageKind::ApplicantTransfer : PackageKind::MemberTransfer; }

// Every person set, the installation's own ones too (an applicant who
// leaves takes all his rows out of the database).
QStringList allPersonSets(TOpenStructure& structure)
{
    // Unlike TransferPersonSets, tables added by the installation stay in and identifiers are not
    // checked here; any table with an A0000 field counts.
    QStringList sets;
    for (int b = 0; b < structure.BusinessCount(); ++b) {
        const TBusiness* business = structure.GetBusiness(b);
        if (business->IsCodeGroup || !isPersonBusiness(business->BusinessType))
            continue;
        for (int t = 0; t < business->TableCount(); ++t)
            if (business->GetTable(t)->FindField(kKey))
                sets << business->GetTable(t)->Name.toUpper();
    }
    // Sub-sets first, the main set last.
    sets.removeAll(kMainSet);
    // removeAll has dropped A01 wherever it stood, so it appears exactly once, at the end, even if
    // no business listed it: ['A01','C03'] becomes ['C03','A01'].
    sets << kMainSet;
    return sets;
}

QTemporaryDir scratchDir()
{
    // The returned QTemporaryDir removes the folder and its files when it is destroyed, so scratch
    // files go away whether the caller returns or throws.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/varnel-transfer-XXXXXX"));
    if (!dir.isValid())
        throw EPackageError(QStringLiteral("无法创建临时文件夹：%1").arg(dir.errorString()));
    return dir;
}

// Each name passes CheckedIdentifier before it is spliced into the SQL; only the key is bound.
// Columns come in set.fields order, which VerifyPersonPackage later compares.
QString selectOf(const TPersonSet& set)
{
    QStringList fields;
    for (const QString& f : set.fields)
        fields << CheckedIdentifier(f);
    return QStringLiteral("SELECT %1 FROM %2 WHERE A0000 = ?")
        .arg(fields.join(QLatin1Char(',')), CheckedIdentifier(set.table));
}

// Trimmed in SQL; a person missing from A01 throws, which stops TransferOutByPackage for him.
QString personCategory(const QSqlDatabase& db, const QString& id)
{
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT trim(A0159) FROM A01 WHERE A0000 = ?"), {id});
    if (!q.next())
        throw EVarnelError(QStringLiteral("人员“%1”不存在！").arg(id));
    return q.value(0).toString();
}

} // namespace

QList<TPersonSet> TransferPersonSets(TOpenStructure& structure)
{
    QList<TPersonSet> sets;
    for (int b = 0; b < structure.BusinessCount(); ++b) {
        const TBusiness* business = structure.GetBusiness(b);
        if (business->IsCodeGroup || !isPersonBusiness(business->BusinessType))
            continue;
        for (int t = 0; t < business->TableCount(); ++t) {
            const TDBTable* table = business->GetTable(t);
            // Tables added by this installation, or whose names fail IsValidIdentifier, are left
            // out; fields added here and computed fields are dropped below.
            if (table->OwnerType == otSelf || !IsValidIdentifier(table->Name.toUpper()))
                continue;
            TPersonSet set{table->Name.toUpper(), {}};
            for (int f = 0; f < table->FieldCount(); ++f) {
                const TDBField* field = table->GetField(f);
                if (field->OwnerType == otSelf || field->IsComputed())
                    continue;
                set.fields << field->FieldName.toUpper();
            }
            // A set without the person's key cannot say whose rows it holds.
            if (!set.fields.contains(kKey))
                continue;
            // Prepending puts A01 first: with C03, A01, A05 found in that order, the list becomes
            // A01, C03, A05.
            if (set.table == kMainSet)
                sets.prepend(set);
            else
                sets << set;
        }
    }
    return sets;
}

bool IsReceivingBranchCategory(const QString& orgCategory)
{
    // The category is trimmed first, so a padded value from D0121 still matches one of these four
    // codes.
    static const QStringList kBranches{"631", "632", "799", "711"};
    return kBranches.contains(orgCategory.trimmed());
}

QString ComposePersonPackage(const QSqlDatabase& db, TOpenStructure& structure, const TTransferEntry& entry,
                             const TTransferOutChoice& choice, const QString& folder, const QString& password,
                             const TPersonPhotos& photos)
{
    const QString id = entry.PartyMemberId.trimmed();
    QSqlQuery person =
        ExecSql(db, QStringLiteral("SELECT A0101, A0159, A0104, A0107, A0111, A0117 FROM A01 WHERE A0000 = ?"), {id});
    if (!person.next())
        throw EVarnelError(QStringLiteral("人员“%1”不存在！").arg(id));
    const QString category = person.value(1).toString().trimmed();
    // The category must fit the package kind: '4' or '5' for members, '1' to '3' for applicants;
    // anything else throws with AlreadyOut.
    if (choice.applicants ? !isApplicantCategory(category) : !isMemberCategory(category))
        throw EVarnelError(entry.PartyMemberName.trimmed() + TransferMessages::AlreadyOut);

    const QList<TPersonSet> sets = TransferPersonSets(structure);
    QTemporaryDir scratch = scratchDir();
    QStringList files;
    TPackageInfo info;
    for (const TPersonSet& set : sets) {
        const QString file = scratch.filePath(DataFileName(set.table));
        // A file is written for every set even when it has no rows, so the reader finds one data
        // file per table in TableList.
        WriteRowsetFile(file, QueryToRowset(db, selectOf(set), {id}));
        files << file;
        info.TableList << set.table;
    }
    // The photo as the photos folder keeps it, not named in the table list.
    if (photos.HasPhoto(id)) {
        const QString file = scratch.filePath(kPersonPhotoEntry);
        if (!QFile::copy(photos.PhotoPath(id), file))
            throw EPackageError(PersonPackageMessages::PackFailed + QLatin1Char('\n') + PhotoMessages::WriteFailed);
        files << file;
    }
    info.OrgName = entry.OrgName;
    info.OrgCode = entry.OrgCode;
    info.DataType = kindOf(choice.applicants);
    info.SendDate = PackageDateText(QDate::currentDate());
    info.ItemCount = QStringLiteral("1");
    info.PartyMemberId = id;
    info.PartyMemberName = person.value(0).toString().trimmed();
    info.PartyMemberType = category;
    info.TransferDate = choice.outDate;
    info.Sex = person.value(2).toString().trimmed();
    info.Born = person.value(3).toString().trimmed();
    info.Native = person.value(4).toString().trimmed();
    info.Nation = person.value(5).toString().trimmed();

    QDir().mkpath(folder);
    // A package already there (another person of the same name, an earlier
    // transfer) is never replaced: its person may be gone already.
    const QString stem = TransferPackageName(info.PartyMemberName, choice.outDate);
    QString path = QDir(folder).filePath(stem + kPackageExtension);
    // With the stem plus kPackageExtension and the '(2)' name both present, the loop tries n=2,
    // then n=3 and writes the '(3)' name; existing files are never overwritten.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(folder).filePath(stem + QStringLiteral("(%1)").arg(n) + kPackageExtension);
    // Helper errors are rewrapped as EPackageError, with the PackFailed message ahead of the
    // helper's own text.
    try {
        TPackageHelper::MakePackage(path, info, files, password);
    } catch (const EVarnelError& e) {
        throw EPackageError(PersonPackageMessages::PackFailed + QLatin1Char('\n') + e.message());
    }
    return path;
}

void VerifyPersonPackage(const QSqlDatabase& db, TOpenStructure& structure, const QString& packagePath,
                         const TTransferEntry& entry, bool applicants, const QString& password,
                         const TPersonPhotos& photos)
{
    const QString id = entry.PartyMemberId.trimmed();
    // fail always throws, so no check after a failed one runs; the message names only the file,
    // not its folder.
    const auto fail = [&](const QString& what) {
        throw EPackageError(
            QStringLiteral("转出信息包“%1”核对不符：%2，人员未转出。").arg(QFileInfo(packagePath).fileName(), what));
    };
    QTemporaryDir scratch = scratchDir();
    TPackageInfo info;
    try {
        // Unpacking is limited to the data files of the current sets plus the photo entry.
        TUnpackLimits limits;
        for (const TPersonSet& set : TransferPersonSets(structure))
            limits.expectedNames << DataFileName(set.table);
        limits.expectedNames << kPersonPhotoEntry;
        info = TPackageHelper::UnpackPackage(packagePath, scratch.path(), password, limits);
    } catch (const EVarnelError& e) {
        fail(e.message());
    }
    if (info.DataType != kindOf(applicants))
        fail(QStringLiteral("信息包类型为“%1”").arg(info.DataType));
    if (info.PartyMemberId != id)
        fail(QStringLiteral("信息包中的人员为“%1”").arg(info.PartyMemberId));
    const QList<TPersonSet> sets = TransferPersonSets(structure);
    QStringList expected;
    for (const TPersonSet& set : sets)
        expected << set.table;
    // TableList must equal the set list exactly, order included, so a package listing the same
    // tables in another order also fails.
    if (info.TableList != expected)
        fail(QStringLiteral("信息包中的表为“%1”").arg(info.TableNames));
    for (const TPersonSet& set : sets) {
        const QString file = scratch.filePath(DataFileName(set.table));
        if (!QFileInfo::exists(file))
            fail(QStringLiteral("缺少表%1的数据").arg(set.table));
        const TRowset rowset = ReadRowsetFile(file);
        QStringList columns;
        for (const TRowsetColumn& c : rowset.columns)
            columns << c.name.toUpper();
        // Columns are compared uppercased and in order against set.fields, as selectOf wrote them.
        if (columns != set.fields)
            fail(QStringLiteral("表%1的信息项不符").arg(set.table));
        // set.fields always contains A0000 and the columns equal set.fields here, so key is a
        // valid index.
        const int key = rowset.columnIndex(kKey);
        const qlonglong inDatabase =
            QueryValue(db, QStringLiteral("SELECT count(*) FROM %1 WHERE A0000 = ?").arg(CheckedIdentifier(set.table)),
                       {id})
                .toLongLong();
        // The database count is taken inside the caller's transaction with the A01 row locked; a
        // C03 file with 3 rows against 2 in the database fails with both numbers.
        if (rowset.rows.size() != inDatabase)
            fail(QStringLiteral("表%1有%2行，数据库中有%3行").arg(set.table).arg(rowset.rows.size()).arg(inDatabase));
        for (const QVector<QVariant>& row : rowset.rows)
            if (row.value(key).toString().trimmed() != id)
                fail(QStringLiteral("表%1中有其他人员的记录").arg(set.table));
    }
    const QString packedPhoto = scratch.filePath(kPersonPhotoEntry);
    // Photo presence must agree both ways: a missing photo and an extra one each fail, with
    // different messages.
    if (photos.HasPhoto(id) != QFileInfo::exists(packedPhoto))
        fail(photos.HasPhoto(id) ? QStringLiteral("缺少照片") : QStringLiteral("含有人员没有的照片"));
    if (QFileInfo::exists(packedPhoto)) {
        QFile packed(packedPhoto);
        QFile kept(photos.PhotoPath(id));
        // Both files are read whole and compared byte for byte; a file that cannot be opened
        // counts as a difference.
        if (!packed.open(QIODevice::ReadOnly) || !kept.open(QIODevice::ReadOnly) || packed.readAll() != kept.readAll())
            fail(QStringLiteral("照片与人员的照片不同"));
    }
}

QStringList TransferOutByPackage(const QSqlDatabase& db, TOpenStructure& structure, QList<TTransferEntry>& entries,
                                 const TTransferOutChoice& choice, const QString& folder, const QString& password,
                                 const TPersonPhotos& photos)
{
    // The full set list, installation tables included, is computed once and passed to
    // UpdateLeavingPerson for each person.
    const QStringList leavingSets = allPersonSets(structure);
    QStringList packages;
    TDataManager manager(db);
    // Entries run from last to first, and prepending each path keeps the returned list in entry
    // order, so entries a, b, c give paths a, b, c.
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        TTransferEntry& entry = entries[i];
        if (!entry.Pending)
            throw EVarnelError(entry.PartyMemberName.trimmed() + QStringLiteral("的组织关系已经转出！"));
        const QString path = ComposePersonPackage(db, structure, entry, choice, folder, password, photos);
        // The package already exists on disk here. Any exception from this point, including one
        // from verification or UpdateLeavingPerson, deletes this file and rethrows, while packages
        // of persons handled earlier stay.
        try {
            // The package is checked against the rows as they are when he is
            // marked gone: his main row is locked first (saving him waits),
            // and the counts are compared inside the same transaction.
            TTransaction transaction(db);
            ExecSql(db, QStringLiteral("SELECT 1 FROM A01 WHERE A0000 = ? FOR UPDATE"),
                    {entry.PartyMemberId.trimmed()});
            VerifyPersonPackage(db, structure, path, entry, choice.applicants, password, photos);
            // The category the package was made with: nobody changed him meanwhile.
            TTransferEntry leaving = entry;
            leaving.PersonStatus = personCategory(db, entry.PartyMemberId.trimmed());
            leaving.OutDate = choice.outDate;
            manager.UpdateLeavingPerson(leaving, choice.changeType, choice.newOrgName, true, leavingSets);
            transaction.commit();
        } catch (...) {
            QFile::remove(path);
            throw;
        }
        // Pending is cleared only after commit, so a person whose transfer throws can be sent
        // again.
        entry.Pending = false;
        packages.prepend(path);
    }
    return packages;
}

void CheckPlacement(const QSqlDatabase& db, const TPlacement& placement)
{
    // Checks run in this order and the first failure throws, so an empty branch is reported before
    // an empty type or date.
    if (placement.branch.trimmed().isEmpty())
        throw EVarnelError(PersonPackageMessages::BranchEmpty);
    if (placement.changeType.trimmed().isEmpty())
        throw EVarnelError(PersonPackageMessages::TypeEmpty);
    const QString date = placement.date.trimmed();
    if (date.isEmpty())
        throw EVarnelError(PersonPackageMessages::DateEmpty);
    bool digits = true;
    for (const QChar c : date)
        digits = digits && c >= u'0' && c <= u'9';
    // The date must be exactly 8 ASCII digits: '1234567' or '12a45678' throw DateLength; whether
    // it is a real calendar date is not checked.
    if (date.size() != 8 || !digits)
        throw EVarnelError(PersonPackageMessages::DateLength);
    QSqlQuery q =
        ExecSql(db, QStringLiteral("SELECT trim(D0121) FROM D01 WHERE D0107 = ?"), {placement.branch.trimmed()});
    // The branch is looked up by D0107; a missing one throws OrgMissing, and its D0121 category
    // must pass IsReceivingBranchCategory.
    if (!q.next())
        throw EVarnelError(TransferMessages::OrgMissing.arg(placement.branch.trimmed()));
    if (!IsReceivingBranchCategory(q.value(0).toString()))
        throw EVarnelError(PersonPackageMessages::BranchCategory);
}

void PlacePerson(const QSqlDatabase& db, const QString& personKey, const TPlacement& placement)
{
    const QString branch = placement.branch.trimmed();
    // C03 gets the placement date, change type and branch; A0160 repeats the branch in A01.
    ExecSql(db, QStringLiteral("UPDATE C03 SET C0304 = ?, C0307 = ?, C0301 = ? WHERE A0000 = ?"),
            {placement.date.trimmed(), placement.changeType.trimmed(), branch, personKey});
    ExecSql(db, QStringLiteral("UPDATE A01 SET A0160 = ? WHERE A0000 = ?"), {branch, personKey});
    // The unit the member card offers first for the branch.
    const QString unit = PersonUnitNames(db, branch).value(0);
    // value(0) yields an empty string when the branch has no units, and that empty name is what
    // TextValue receives.
    ExecSql(db, QStringLiteral("UPDATE A01 SET A0162 = ? WHERE A0000 = ?"), {TextValue(unit), personKey});
}

TPackageInfo ReadTransferPackageInfo(const QString& packagePath, bool applicants)
{
    TPackageInfo info;
    QString error;
    // The helper's error text is dropped; every read failure shows the same InvalidPackage
    // message.
    if (!TPackageHelper::ReadPackageInfo(packagePath, info, &error))
        throw EPackageError(PersonPackageMessages::InvalidPackage);
    if (info.DataType != kindOf(applicants))
        throw EPackageError(applicants ? PersonPackageMessages::NotApplicantPackage
                                       : PersonPackageMessages::NotMemberPackage);
    return info;
}

QString ReceivePersonPackage(const QSqlDatabase& db, TOpenStructure& structure, const QString& packagePath,
                             bool applicants, const TPlacement& placement, const QString& password,
                             const TPersonPhotos& photos)
{
    const TPackageInfo info = ReadTransferPackageInfo(packagePath, applicants);
    CheckPlacement(db, placement);
    const QString id = info.PartyMemberId.trimmed();
    // A key that is empty after trimming, or longer than 64 characters, refuses the package before
    // anything is unpacked.
    if (id.isEmpty() || id.size() > 64)
        throw EPackageError(PersonPackageMessages::InvalidPackage);
    const QString category = info.PartyMemberType.trimmed();
    if (applicants ? !isApplicantCategory(category) : !isMemberCategory(category))
        throw EPackageError(QStringLiteral("数据包中的人员类别“%1”不正确，不予处理！").arg(category));

    // Only person sets of this structure, each once, the main set among them.
    QMap<QString, QStringList> known;
    for (const TPersonSet& set : TransferPersonSets(structure))
        known.insert(set.table, set.fields);
    QStringList tables;
    // Names are compared trimmed and uppercased; an unknown set or a name listed twice, such as
    // 'a01' followed by 'A01', refuses the whole package.
    for (const QString& name : info.TableList) {
        const QString table = name.trimmed().toUpper();
        if (!known.contains(table) || tables.contains(table))
            throw EPackageError(QStringLiteral("数据包中的“%1”不是人员信息集，不予处理！").arg(name));
        tables << table;
    }
    if (!tables.contains(kMainSet))
        throw EPackageError(QStringLiteral("数据包中没有人员基本信息，不予处理！"));

    QTemporaryDir scratch = scratchDir();
    TUnpackLimits limits;
    for (const QString& table : tables)
        limits.expectedNames << DataFileName(table);
    // The photo entry; entries of a newer sender that this build does not
    // know are passed over unread (a few of them at most).
    limits.expectedNames << kPersonPhotoEntry;
    limits.skipUnexpected = true;
    // Up to 16 entries beyond the data files are allowed: a package listing 5 tables may hold 21
    // entries, the photo among them.
    limits.maxEntries = int(tables.size()) + 16;
    TPackageHelper::TSignedParts signedParts;
    try {
        TPackageHelper::UnpackPackage(packagePath, scratch.path(), password, limits, &signedParts);
    } catch (const EVarnelError& e) {
        throw EPackageError(QStringLiteral("解压文件失败，请重试！") + QLatin1Char('\n') + e.message());
    }
    // Judged by its signature as every received package is: a changed
    // package at once, the key against the pins with the receipt (a first
    // receipt's pin is part of its transaction).
    const TSignatureCheck signature = CheckPackageSignature(signedParts);
    // Only an invalid signature is refused here; other statuses go on to
    // PackageTrust::JudgePackage inside the transaction.
    if (signature.status == TSignatureCheck::Status::Invalid)
        throw EPackageError(PackageTrust::BadSignatureReason);
    QList<TRowset> rowsets;
    for (const QString& table : tables) {
        const QString file = scratch.filePath(DataFileName(table));
        if (!QFileInfo::exists(file))
            throw EPackageError(QStringLiteral("数据包不完整，缺少“%1”的数据，不予处理！").arg(table));
        TRowset rowset = ReadRowsetFile(file);
        const QStringList& fields = known[table];
        // A package may carry fewer items than the set has, but never one the set lacks; column
        // names are compared uppercased.
        for (const TRowsetColumn& c : rowset.columns)
            if (!fields.contains(c.name.toUpper()))
                throw EPackageError(QStringLiteral("数据包中“%1”含有未知的信息项“%2”，不予处理！").arg(table, c.name));
        const int key = rowset.columnIndex(kKey);
        if (key < 0)
            throw EPackageError(QStringLiteral("数据包中“%1”没有人员标识，不予处理！").arg(table));
        for (const QVector<QVariant>& row : std::as_const(rowset.rows))
            if (row.value(key).toString().trimmed() != id)
                throw EPackageError(QStringLiteral("数据包中“%1”含有其他人员的记录，不予处理！").arg(table));
        // The main set must hold exactly one row; zero or two rows get the same message as a
        // missing A01.
        if (table == kMainSet && rowset.rows.size() != 1)
            throw EPackageError(QStringLiteral("数据包中没有人员基本信息，不予处理！"));
        rowsets << rowset;
    }
    // The photo is read as a chosen picture would be, before anything is written.
    const QString packedPhoto = scratch.filePath(kPersonPhotoEntry);
    QImage photo;
    // The entry is decoded only when IsPhotoKey accepts the id; otherwise it is left unread and no
    // photo is attached.
    if (QFileInfo::exists(packedPhoto) && IsPhotoKey(id)) {
        photo = TPersonPhotos::ReadPicture(packedPhoto);
        if (photo.isNull())
            throw EPackageError(PersonPackageMessages::BadPhoto);
    }

    TTransaction transaction(db);
    const PackageTrust::TVerdict verdict = PackageTrust::JudgePackage(db, info, signature);
    if (verdict.refused)
        throw EPackageError(verdict.reason);
    QSqlQuery existing = ExecSql(db, QStringLiteral("SELECT trim(A0159) FROM A01 WHERE A0000 = ? FOR UPDATE"), {id});
    // No A01 row, or a row with category '6', lets the receipt go on; in that case the person's
    // old rows are deleted below and replaced.
    if (existing.next() && existing.value(0).toString() != QLatin1String("6"))
        throw EVarnelError(PersonPackageMessages::PersonExists);
    // A user logged in as his own role does not see a person held by an
    // organization outside his subtree, and changes none of them.
    if (UnderRowRules(db, kMainSet)
        && QueryHasRows(db, QStringLiteral("SELECT public.varnel_persons_elsewhere(ARRAY[?]::text[])"), {id}))
        throw EVarnelError(PersonPackageMessages::PersonExists);
    // The person's main row arrives in the receiving branch, first (his
    // other sets' rows are his branch's through it) and goes last.
    const qsizetype main = tables.indexOf(kMainSet);
    // When the package's A01 has no A0160 column, the row goes in without it; PlacePerson writes
    // A0160 afterwards in either case.
    const int organization = rowsets[main].columnIndex(QStringLiteral("A0160"));
    if (organization >= 0)
        rowsets[main].rows[0][organization] = placement.branch.trimmed();
    QList<qsizetype> order{main};
    for (qsizetype i = 0; i < tables.size(); ++i)
        if (i != main)
            order << i;
    // Deletes run in reversed order and inserts in order. With tables C03, A01, A05 the order is
    // A01, C03, A05, so deletion goes A05, C03, A01 and insertion A01, C03, A05. A set with no
    // rows is still cleared.
    for (auto i = order.crbegin(); i != order.crend(); ++i)
        ExecSql(db, QStringLiteral("DELETE FROM %1 WHERE A0000 = ?").arg(CheckedIdentifier(tables[*i])), {id});
    for (const qsizetype i : std::as_const(order))
        if (!rowsets[i].rows.isEmpty())
            AppendRowsetToTable(db, tables[i], rowsets[i]);
    // A0159 is set from the package info's category, not from the value carried in the A01 rows.
    ExecSql(db, QStringLiteral("UPDATE A01 SET A0159 = ? WHERE A0000 = ?"), {category, id});
    PlacePerson(db, id, placement);
    // Attach runs before commit; if it throws, the commit is never reached.
    if (!photo.isNull())
        photos.Attach(id, photo);
    transaction.commit();
    return id;
}
