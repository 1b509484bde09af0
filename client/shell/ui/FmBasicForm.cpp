/*
 * Provides the base dialog with its placement helper, font and designed size, a modal show that
 * can hide the owner meanwhile, and a factory for command buttons.
 */
#include "client/shell/ui/FmBasicForm.h"

#include <QBoxLayout>
#include <QPushButton>

TFmBasicForm::TFmBasicForm(QWidget* parent)
    : QDialog(parent), m_place(new TWindowPlace(this, TWindowPlacement::Centred))
{
    setWindowTitle(QStringLiteral("标准窗口模板"));
    resize(640, 402);
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    setFont(f);
}

int ShowModalWindow(std::unique_ptr<QDialog> window, QWidget* owner, bool hideOwner)
{
    // The owner is hidden only when asked and already visible, so an owner that was hidden before
    // stays hidden afterwards.
    const bool hide = hideOwner && owner && owner->isVisible();
    if (hide)
        owner->hide();
    // Shows the owner again from its destructor, so this also runs when exec throws.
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

QPushButton* AddCommandButton(QWidget* owner, QBoxLayout* layout, const char* objectName, const QString& caption)
{
    auto* button = new QPushButton(caption, owner);
    button->setObjectName(QLatin1String(objectName));
    button->setAutoDefault(false);
    layout->addWidget(button);
    return button;
}
