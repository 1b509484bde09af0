#pragma once
// The windows of one member's own records, as the member manager's functions
// (and later the member card's buttons) open them for a person: the sub-set
// windows of posts (A02), appraisals (C06), rewards (A14) and titles (A06),
// the small cards of the flowing member (C09), the member in difficulty (C62)
// and the stay abroad (C12), and the photo. The user's right to the function
// is checked again whatever path opened it.

#include <QString>

class QWidget;

// Whether the function number is one of these windows.
bool IsMemberRecordFunction(int functionId);
// Opens the function's window modally for the person; a user without the
// right, or a key that names no person, gets a message instead.
void RunMemberRecordFunction(QWidget* owner, int functionId, const QString& personKey, const QString& personName = {});

// The applicant card's windows of the same sets (titles, posts, rewards;
// the member's function numbers name them) for an applicant, on the
// applicant business; the user needs the right to enter or modify
// applicants.
void RunApplicantRecordFunction(QWidget* owner, int functionId, const QString& personKey,
                                const QString& personName = {});
