#pragma once
// A computed drawn item for the sub-table tests: identity "{caption}".

#include "client/report/templates/SubTableLayout.h"

inline TDrawItem DrawnItem(const QString& caption, const QString& sql = {}, const QString& link = {},
                           QList<TDrawItem> children = {})
{
    TDrawItem i;
    i.conId = QStringLiteral("{%1}").arg(caption);
    i.caption = caption;
    i.sqlSeg = sql;
    i.linkSeg = link;
    i.isCalculate = true;
    i.children = std::move(children);
    return i;
}
