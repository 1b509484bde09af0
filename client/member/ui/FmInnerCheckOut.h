#pragma once
// "内部转移": moves chosen persons (applicants, members or former members)
// from one organization of the user's scope to another.

#include "client/member/PersonInnerTransfer.h"
#include "client/shell/ui/FmBasicForm.h"

#include <QSqlDatabase>

class QLabel;
class QListWidget;
class QPushButton;
class TFastTreeView;

class TFmInnerCheckOut : public TFmBasicForm {
    Q_OBJECT
public:
    TFmInnerCheckOut(QSqlDatabase db, TTransferredPersons kind, QWidget* parent = nullptr);
    ~TFmInnerCheckOut() override;

    // Shows the window modally; true when persons were moved.
    static bool OpenInnerTransfer(QSqlDatabase db, TTransferredPersons kind, QWidget* owner);
    bool Moved() const { return m_moved; }

    // The window's controls, so that callers and tests use them as a user does.
    TFastTreeView* SourceTree() const { return m_source; }
    TFastTreeView* DestinationTree() const { return m_destination; }
    QListWidget* PersonList() const { return m_persons; }
    QPushButton* OkButton() const { return m_ok; }

private:
    void sourceChosen();
    void describeChoice();
    void confirm();

    QSqlDatabase m_db;
    TTransferredPersons m_kind;
    TFastTreeView* m_source;
    TFastTreeView* m_destination;
    QListWidget* m_persons;
    QLabel* m_choice;
    QPushButton* m_ok;
    bool m_moved = false;
};
