#pragma once
#include <QDialog>

#include <memory>

// The plain base window of the client's windows: its caption until a derived
// window sets its own, its size, centred on the screen, the client's font.
class TFmBasicForm : public QDialog {
    Q_OBJECT
public:
    explicit TFmBasicForm(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_placed = false;
};

// Shows a window modally and frees it afterwards. With hideOwner the owner
// is hidden meanwhile and shown again when the window closes (also when the
// window's code throws). Returns the window's result code.
int ShowModalWindow(std::unique_ptr<QDialog> window, QWidget* owner = nullptr, bool hideOwner = false);
