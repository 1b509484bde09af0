#pragma once
// Editing the roster templates of a kind: a new template, deleting one, and
// its columns stored in the order given. Each change is one transaction with
// its log entry.
#include "client/report/roster/Roster.h"

namespace RosterTemplateMessages {
inline const QString AskDelete = QStringLiteral("确定删除此选中模板？");
inline const QString MoveOneRow = QStringLiteral("只有选择单行数据才可以移动");
inline const QString Saved = QStringLiteral("保存成功");
inline const QString NewTitle = QStringLiteral("新模板");
} // namespace RosterTemplateMessages

// A new template of the kind, after its others; returns its class.
QString AddRosterTemplate(const QSqlDatabase& db, const QString& kind, const QString& title);
void DeleteRosterTemplate(const QSqlDatabase& db, const QString& templateClass);
// The template's columns become these, numbered in this order.
void SaveRosterColumns(const QSqlDatabase& db, const QString& templateClass, const QList<TRosterColumn>& columns);
