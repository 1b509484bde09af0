#pragma once
// The applicant manager ("申请入党人信息管理"): the member manager's tree,
// list, sheet and name search over applicants (categories 1 to 3), with
// the function menu of the applicant module and its dispatcher. The sheet's
// application records (C01) are checked for their stages before they are
// saved, beside the checks every row gets.

#include "client/member/ui/FmPMManage.h"

class TfmAppPMManage : public TfmPMManage {
    Q_OBJECT
public:
    explicit TfmAppPMManage(QWidget* parent = nullptr);

    void AddBaseCondition() override;
    void Dispatch(int functionId) override;
};

// Makes the applicant manager the opener of the main window's applicant
// command.
void InstallApplicantManager();
