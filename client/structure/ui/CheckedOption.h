#pragma once
// How a fast tree shows and spreads check marks. All off until a window
// turns them on.

#include <QObject>

class TCheckedOption : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Nodes carry check boxes.
    bool ShowCheckBox() const { return m_showCheckBox; }
    void SetShowCheckBox(bool value);
    // Checking or unchecking a node does the same to all its descendants.
    bool AutoCheckedChildren() const { return m_autoChildren; }
    void SetAutoCheckedChildren(bool value);
    // Checking a node checks all its ancestors; unchecking it unchecks its
    // parent once all the parent's children are unchecked, and so upwards.
    bool AutoCheckedParent() const { return m_autoParent; }
    void SetAutoCheckedParent(bool value);

signals:
    void Changed();

private:
    bool m_showCheckBox = false;
    bool m_autoChildren = false;
    bool m_autoParent = false;
};
