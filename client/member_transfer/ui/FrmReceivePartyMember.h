#pragma once
// The receive wizard: a transfer package taken in and its person placed in
// a branch of the user's scope, or (mode "1") the persons accepted over the
// network placed in a branch, or refused.

#include "client/shell/ui/FmBasicForm.h"

#include <QSqlDatabase>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TFastTreeView;

namespace ReceiveMessages {
inline const QString OutsideScope = QStringLiteral("接收党支部不在您管理的范围内！");
inline const QString ChoosePackage = QStringLiteral("请选择要转入的有效数据包！");
inline const QString NothingChosen = QStringLiteral("请先选中要转入党员！");
inline const QString RefuseQuestion = QStringLiteral("确定拒绝以上选中党员？");
} // namespace ReceiveMessages

class TfrmReceivePartyMember : public TFmBasicForm {
    Q_OBJECT
public:
    // network with mode "1": place the accepted persons; otherwise a package.
    TfrmReceivePartyMember(QSqlDatabase db, bool network, bool applicants, const QString& mode,
                           QWidget* parent = nullptr);
    ~TfrmReceivePartyMember() override;

    // Shows the wizard modally; true when persons were received.
    static bool Execute(QSqlDatabase db, bool network, bool applicants, const QString& mode, QWidget* owner);
    // From a manager's function (mode "0"): the user's right to it checked
    // again. True when a person was received.
    static bool OpenFromFunction(QSqlDatabase db, int functionId, bool applicants, QWidget* owner);
    bool Received() const { return m_received; }

    // Chooses the package as "浏  览" does after the file dialog.
    void ChoosePackage(const QString& path);

    QLineEdit* PackagePath() const { return m_package; }
    QLabel* PersonLabel() const { return m_person; }
    QListWidget* Accepted() const { return m_accepted; }
    TFastTreeView* BranchTree() const { return m_branches; }
    QComboBox* ChangeType() const { return m_changeType; }
    QLineEdit* Date() const { return m_date; }
    QPushButton* Button(const char* name) const;

private:
    bool networkMode() const { return m_network; }
    void confirm();
    void refuse();
    void listAccepted();
    bool checkBranch(QString& branch);

    QSqlDatabase m_db;
    bool m_network;
    bool m_applicants;
    bool m_received = false;
    QString m_packagePath;
    QLineEdit* m_package = nullptr;
    QLabel* m_person = nullptr;
    QListWidget* m_accepted = nullptr;
    TFastTreeView* m_branches;
    QComboBox* m_changeType;
    QLineEdit* m_date;
};
