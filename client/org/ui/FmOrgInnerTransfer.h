#pragma once
// "内部整建制转移": moves a whole organization, with everything below it,
// under another organization of the user's scope with a new code.

#include "client/shell/ui/FmBasicForm.h"

#include <QSqlDatabase>

class QLineEdit;
class QPushButton;
class TFastTreeView;

class TFmOrgInnerTransfer : public TFmBasicForm {
    Q_OBJECT
public:
    explicit TFmOrgInnerTransfer(QSqlDatabase db, QWidget* parent = nullptr);
    ~TFmOrgInnerTransfer() override;

    // Whether an organization was moved while the window was open.
    bool TransferDone() const { return m_transferDone; }

    // The window's controls, so that callers and tests use them as a user does.
    TFastTreeView* SourceTree() const { return m_source; }
    TFastTreeView* DestinationTree() const { return m_destination; }
    QLineEdit* SectionEdit() const { return m_section; }
    QPushButton* OkButton() const { return m_ok; }

private:
    void loadTrees();
    void destinationChosen();
    void confirm();

    QSqlDatabase m_db;
    TFastTreeView* m_source;
    TFastTreeView* m_destination;
    QLineEdit* m_section;
    QPushButton* m_ok;
    bool m_transferDone = false;
};
