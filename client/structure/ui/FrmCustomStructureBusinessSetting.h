#pragma once
// "业务设置": the order of a business's sets. The basic set (A01 for the
// person businesses, D01 for the others) stays first; the others move up
// and down, and saving numbers them 1, 2, ... in list order (for the set in
// every business).

#include "client/shell/ui/FmBasicForm.h"

class IStructureManager;
class QLineEdit;
class QListWidget;
class QPushButton;
class TCustomBusiness;
class TCustomStructure;

class TfrmCustomStructureBusinessSetting : public TFmBasicForm {
    Q_OBJECT
public:
    TfrmCustomStructureBusinessSetting(TCustomStructure* custom, TCustomBusiness* business, IStructureManager* manager,
                                       QWidget* parent = nullptr);

    QLineEdit* edtBusiness; // "业务名称", read only
    QListWidget* lstSets; // caption per entry, the set's name kept
    QPushButton* btnUp; // "上移"
    QPushButton* btnDown; // "下移"
    QPushButton* btnSave; // "保存"
    QPushButton* btnCancel; // "取消"

    // The set names in list order.
    QStringList SetNames() const;

private:
    void shift(int step);
    void save();

    TCustomStructure* m_custom;
    TCustomBusiness* m_business;
    IStructureManager* m_manager;
};
