#pragma once
// "班子成员列表": the party posts members hold in an organization, ticked
// to become rows of its leadership team (D30).

#include "client/org/LeaderList.h"
#include "client/shell/ui/FmBasicForm.h"

class QPushButton;
class QTreeWidget;

class TLeaderList : public TFmBasicForm {
    Q_OBJECT
public:
    TLeaderList(QSqlDatabase db, QString orgCode, QWidget* parent = nullptr);

    // Fills the list for the organization and shows it modally; true when
    // rows were added.
    static bool OpenLeaderList(QSqlDatabase db, const QString& orgCode, QWidget* owner);

    QTreeWidget* List() const { return m_list; }
    QPushButton* OkButton() const { return m_ok; }

private:
    void confirm();

    QSqlDatabase m_db;
    QString m_orgCode;
    QList<TLeaderCandidate> m_candidates;
    QTreeWidget* m_list;
    QPushButton* m_ok;
    bool m_added = false;
};
