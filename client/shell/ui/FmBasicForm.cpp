#include "client/shell/ui/FmBasicForm.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>

TFmBasicForm::TFmBasicForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("标准窗口模板"));
    resize(640, 402);
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    setFont(f);
}

void TFmBasicForm::showEvent(QShowEvent* event)
{
    // Centred on the desktop once, before the first show; a window the user
    // has moved stays where he put it.
    if (!m_placed && !parentWidget()) {
        if (QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    m_placed = true;
    QDialog::showEvent(event);
}

int ShowModalWindow(std::unique_ptr<QDialog> window, QWidget* owner, bool hideOwner)
{
    const bool hide = hideOwner && owner && owner->isVisible();
    if (hide)
        owner->hide();
    struct ShowAgain {
        QWidget* owner;
        ~ShowAgain()
        {
            if (owner)
                owner->show();
        }
    } showAgain{hide ? owner : nullptr};
    return window->exec();
}
