#pragma once
// "选择党员": members chosen by ticking them. The organization tree of the
// user's scope on the left (fully expanded); the members attached to the
// selected organization on the right, each with a tick box.

#include <QDialog>
#include <QStringList>

class QPushButton;
class QTableWidget;
class QTreeWidgetItem;
class TFastTreeView;

class TfrmShowPartyMember : public QDialog {
    Q_OBJECT
public:
    explicit TfrmShowPartyMember(QWidget* parent = nullptr);
    ~TfrmShowPartyMember() override;

    // Lists the members of the organization's node.
    void SelectOrganization(const QString& code);
    // The ticked keys, in list order.
    QStringList TickedKeys() const;

    TFastTreeView* Tree;
    QTableWidget* lstMembers;
    QPushButton *btnAll, *btnOK, *btnCancel;

private:
    void listMembers(QTreeWidgetItem* node);
    void toggleAll();
    void confirm();
};

// Runs the chooser; true when members were chosen, their keys appended to keys.
bool ChoosePartyMembers(QStringList& keys, QWidget* parent = nullptr);
