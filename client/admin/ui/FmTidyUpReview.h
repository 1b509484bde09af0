#pragma once
// What the full tidy-up would change, listed for the user before anything
// is deleted: "确定删除" goes on, "取  消" leaves the records alone.

#include "client/shell/ui/FmBasicForm.h"

class QListWidget;
class QPushButton;

class TFmTidyUpReview : public TFmBasicForm {
    Q_OBJECT
public:
    TFmTidyUpReview(const QStringList& changes, QWidget* parent = nullptr);
    QListWidget* lstChanges;
    QPushButton* btnOk;
    QPushButton* btnCancel;
};
