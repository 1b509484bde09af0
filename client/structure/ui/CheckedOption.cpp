/*
 * Each setter stores its value and emits Changed only when the value actually differs, so setting
 * the same value again signals nothing.
 */
#include "client/structure/ui/CheckedOption.h"

void TCheckedOption::SetShowCheckBox(bool value)
{
    if (m_showCheckBox == value)
        return;
    m_showCheckBox = value;
    emit Changed();
}

void TCheckedOption::SetAutoCheckedChildren(bool value)
{
    if (m_autoChildren == value)
        return;
    m_autoChildren = value;
    emit Changed();
}

void TCheckedOption::SetAutoCheckedParent(bool value)
{
    if (m_autoParent == value)
        return;
    m_autoParent = value;
    emit Changed();
}
