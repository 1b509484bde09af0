#pragma once
#include "client/shell/ui/WindowPlace.h"

#include <QDialog>

#include <memory>

class QBoxLayout;
class QPushButton;

// The plain base window of the client's windows: its caption until a derived
// window sets its own, its designed size, the client's font. It opens where
// the user last left it, otherwise centred over its owner (or the screen),
// or fitted to the screen when its placement is Large.
class TFmBasicForm : public QDialog {
    Q_OBJECT
public:
    explicit TFmBasicForm(QWidget* parent = nullptr);

    void SetPlacement(TWindowPlacement placement) { m_place->SetPlacement(placement); }
    TWindowPlacement Placement() const { return m_place->Placement(); }

private:
    TWindowPlace* m_place;
};

// Shows a window modally and frees it afterwards. With hideOwner the owner
// is hidden meanwhile and shown again when the window closes (also when the
// window's code throws). Returns the window's result code.
int ShowModalWindow(std::unique_ptr<QDialog> window, QWidget* owner = nullptr, bool hideOwner = false);

// A command button appended to a window's button row, named for tests and
// dispatch; never the default button, so Enter stays with the entries.
QPushButton* AddCommandButton(QWidget* owner, QBoxLayout* layout, const char* objectName, const QString& caption);
