/*
 * Sets an entry control's Base palette colour so its background shows the required, switched-off
 * or ordinary state.
 */
#include "client/shell/ui/EntryColours.h"

#include "client/shell/SystemInfo.h"

#include <QPalette>
#include <QWidget>

void PaintEntry(QWidget* control, const QColor& colour)
{
    QPalette p = control->palette();
    // All three groups, so the colour holds while the window is inactive or the control disabled.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(group, QPalette::Base, colour);
    control->setPalette(p);
}

void MarkRequired(QWidget* control, bool required)
{
    PaintEntry(control, required ? SystemInfo().RequiredColor : SystemInfo().NormalColor);
}
