#pragma once
// "整建制转入--接收党组织": picks the organization that receives a whole
// organization and the new segment of the received organization's code
// below it (a free one is proposed).

#include "client/shell/ui/FmBasicForm.h"

#include <QSqlDatabase>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidgetItem;
class TFastTreeView;

class TfrmOrgSelect : public TFmBasicForm {
    Q_OBJECT
public:
    explicit TfrmOrgSelect(QSqlDatabase db, QWidget* parent = nullptr);

    // 1 after "下一步", 0 when closed otherwise, -1 (without showing the
    // window) when there is no organization to receive.
    int SelectReceiver();
    // Fills the tree and selects its first node; false without any node.
    bool Prepare();
    // The receiving organization's code, "." and the new segment.
    const QString& ReceiverCode() const { return m_receiverCode; }

    TFastTreeView* TreeView = nullptr;
    QLineEdit* edtCode = nullptr; // "被接收党组织代码" (read only)
    QLineEdit* edtSegment = nullptr; // "被接收党组织扩展代码"
    QLabel* lblRepeated = nullptr; // "扩展代码重复，请重新设置"
    QPushButton* btnNext = nullptr; // "下一步"
    QPushButton* btnCancel = nullptr;

private:
    void nodeSelected(QTreeWidgetItem* node);
    void segmentChanged();
    void next();

    QSqlDatabase m_db;
    QStringList m_childSegments;
    QString m_receiverCode;
};
