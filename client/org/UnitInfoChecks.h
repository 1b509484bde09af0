#pragma once
// The save-time checks of a unit (D16 row) as the unit dialog enters it:
// the name, the three required codes and the staff counts, in the order the
// user is told about them. No database needed.

#include <QString>

namespace UnitInfoMessages {
inline const QString NameBlank = QStringLiteral("单位名称不能为空!");
inline const QString RelationBlank = QStringLiteral("单位隶属关系不能为空!");
inline const QString NatureBlank = QStringLiteral("单位性质类别不能为空!");
inline const QString TradeBlank = QStringLiteral("单位所属行业不能为空!");
inline const QString YoungOverStaff = QStringLiteral("35岁以下在岗职工数应该小于等于在岗职工数!");
inline const QString WorkersOverStaff = QStringLiteral("在岗职工中的工人数应该小于等于在岗职工数!");
inline const QString ExpertsOverStaff = QStringLiteral("在岗专业技术人员数应该小于等于在岗职工数!");
inline const QString WorkersAndExpertsOverStaff =
    QStringLiteral("在岗专业技术人员数和在岗职工中的工人数之和应该小于等于在岗职工数!");
inline const QString Exists = QStringLiteral("该单位信息已经存在!");
} // namespace UnitInfoMessages

// What the dialog holds when saving; counts as typed (digits or empty).
struct TUnitInfoEntry {
    QString D1601A; // unit name
    QString D1624; // relation (required for nature "31")
    QString D1631; // nature
    QString D1634; // trade
    QString D1691; // staff
    QString D1692; // staff under 35
    QString D1694; // workers
    QString D1697; // technical staff
};

struct TUnitInfoRefusal {
    QString Item; // the item to focus; empty when the entry passed
    QString Message;
    bool Refused() const { return !Message.isEmpty(); }
};

// The first failing check, or an empty refusal.
TUnitInfoRefusal CheckUnitInfo(const TUnitInfoEntry& entry);

// Natures of units without an economy type, enterprise type or size
// (D1660, D1664, D1661 are emptied and disabled for them).
bool NatureWithoutEconomy(const QString& d1631);
