#pragma once
// The cross-set updates after one record of a person was saved, as a plan:
// the statements that bring the person's other sets, category A0159 and
// organization A0160 in line with the saved record. The plan is computed
// over a snapshot of the person that each planned statement updates, so a
// later step sees what an earlier one changed, exactly as if the statements
// had run one by one.
//
// Groups apply when the set names (one, or several joined by commas)
// contain their code, in the order C01, C02, C03, C06, A06, A14, C09. Mode
// "0" is a sheet page, "1" a card whose record also carries C03's items.

#include "client/check/PersonSnapshot.h"

#include <QList>
#include <QString>
#include <QVariantList>

class IRecordValues;

struct TSyncStatement {
    QString Purpose; // what it does, in words (for tests and error texts)
    QString Sql; // with "?" placeholders
    QVariantList Binds;
};

using TSyncPlan = QList<TSyncStatement>;

TSyncPlan PlanSyncAfterSave(const IRecordValues& saved, const QString& setNames, const QString& mode,
                            TPersonSnapshot snapshot);

// The code maps between types of leaving, branch leaving and punishments;
// empty for a value without a pair.
QString BranchLeavingTypeOf(const QString& leavingType); // C0231 -> C0321
QString PunishmentOfLeavingType(const QString& leavingType); // C0231 -> A1404
QString PunishmentOfAppraisal(const QString& appraisal); // C0604 -> A1404
QString LeavingTypeOfAppraisal(const QString& appraisal); // C0604 -> C0231
QString LeavingTypeOfPunishment(const QString& punishment); // A1404 -> C0231

// Whether a person of this category (A0159) is an applicant: applied "1",
// activist "2", development object "3", or not yet given a category.
bool IsApplicantCategory(const QString& personCategory);
