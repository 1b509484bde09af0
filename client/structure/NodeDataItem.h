#pragma once
// The data of one node of a fast tree: its key, its parent's key, its
// caption and what the owner keeps with it. A node owns its item.

#include <QString>
#include <QVariant>

struct TNodeDataItem {
    QVariant Data; // free for the owner (a sort number, ...)
    QString Text; // caption of the node
    QString ParentId; // Id of the parent; the tree's RootParentId for top nodes
    QString Id; // key of the node (an organization code, ...)
    QString ExtraText; // a fourth text (the organization kind D0121 in organization trees)
    bool Checked = false; // initial check state when check boxes are shown
};
