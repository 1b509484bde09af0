#pragma once
// How the operation log shows a record and its values: a person key as
// "(" + organization code + ")" + name, a coded value as its code-table
// text, anything else as stored; and the module that a business belongs to.

#include <QSqlDatabase>
#include <QString>

// The display form of value of item of set. An empty value is empty
// without a lookup; a lookup that finds nothing gives the empty text.
QString DisplayValue(const QSqlDatabase& db, const QString& set, const QString& item, const QString& value);

// "组织管理", "党员管理" or "申请人管理" by the business name (any letter
// case); empty for any other business.
QString LogModuleOf(const QString& business);
bool IsOrganizationBusiness(const QString& business);

// The record concerned, in words: an organization's name and "(" + code +
// ")", a person's "(" + organization code + ")" + name.
QString LogTargetOf(const QSqlDatabase& db, const QString& business, const QString& key);

// The caption of an item of a set for the log: the item's caption, or its
// name when the structure model does not know it.
QString LogItemCaption(const QString& set, const QString& item);
