#pragma once
// The former-member manager ("历史党员信息管理"): the member manager's tree,
// list, sheet and name search over former members (category 6), opened
// from the member manager on its selected organization, with the function
// menu of the former-member module, its dispatcher and "内部转移".

#include "client/member/ui/FmPMManage.h"

class TfmHisPMManage : public TfmPMManage {
    Q_OBJECT
public:
    explicit TfmHisPMManage(QWidget* parent = nullptr);

    void AddBaseCondition() override;
    void Dispatch(int functionId) override;

    // Sets the list up from the caller's builder (its conditions on the
    // person category give way to the former members'; every other
    // condition stays) and selects the organization. False when there is
    // no organization to list.
    bool PrepareHistory(std::unique_ptr<TSQLBuilder> builder, const QString& businessName, const QString& orgCode);
    // PrepareHistory, then shows the window modally.
    void OpenHistory(std::unique_ptr<TSQLBuilder> builder, const QString& businessName, const QString& orgCode);
    // "内部转移": former members to another organization.
    void InnerTransfer();
};
