#pragma once
// The applicant registration card ("申请入党人信息登记表"): one applicant's
// basic data (A01) with his latest education (A08), latest work post (A98)
// and his application record (C01) on one form, saved in one transaction
// with the cross-set updates of the application and the person's dependent
// rows. The member card with the applicant's sets, checks and fill-ins.

#include "client/member/ui/FmPMRegCard.h"

class TFmApplyPMRegCard : public TFmPMRegCard {
    Q_OBJECT
public:
    explicit TFmApplyPMRegCard(QWidget* parent = nullptr);

protected:
    TMemberCardRefusal CheckEntries() override;
    TMemberCardRefusal CheckContent() override;
    void FillBeforeSave() override;
    int NextSortId(const QSqlDatabase& db, const QString& orgCode) override;
    void OpenPersonWindow(int functionId, const QString& personKey, const QString& personName) override;
};
