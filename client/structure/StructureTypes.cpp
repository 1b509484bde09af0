/*
 * Maps the owner and field-type enumerations to and from their stored names by position in fixed
 * name lists, so each enumerator's value is its index. It also picks the SQL column type for an
 * item's type and size.
 */
#include "client/structure/StructureTypes.h"

#include "common/errors/VarnelError.h"

#include <QStringList>

namespace {
// The static list is built on the first call and shared by all later calls.
const QStringList& ownerNames()
{
    static const QStringList names{QStringLiteral("otHQB"), QStringLiteral("otSelf"), QStringLiteral("otSuper")};
    return names;
}
const QStringList& fieldTypeNames()
{
    static const QStringList names{QStringLiteral("dbftString"), QStringLiteral("dbftInt"), QStringLiteral("dbftDate"),
                                   QStringLiteral("dbftBool"), QStringLiteral("dbftDouble")};
    return names;
}
} // namespace

// A value past the list, such as otUnknown (255), gives an empty name.
QString OwnerTypeName(TOwnerType type) { return type < ownerNames().size() ? ownerNames().at(type) : QString(); }

TOwnerType OwnerTypeFromName(const QString& name)
{
    // The name is trimmed and must match exactly, letter case included; no match gives otUnknown.
    const int i = ownerNames().indexOf(name.trimmed());
    return i < 0 ? otUnknown : TOwnerType(i);
}

QString FieldTypeName(TDBFieldType type)
{
    return type < fieldTypeNames().size() ? fieldTypeNames().at(type) : QString();
}

TDBFieldType FieldTypeFromName(const QString& name)
{
    const int i = fieldTypeNames().indexOf(name.trimmed());
    return i < 0 ? dbftUnknown : TDBFieldType(i);
}

// Int and Double ignore the size. For example, (dbftDate, 10) gives "CHARACTER VARYING(10)", while
// a size of 0 throws EConvertError.
QString ColumnTypeFor(TDBFieldType type, int fieldSize)
{
    switch (type) {
    case dbftInt: return QStringLiteral("INTEGER");
    case dbftDouble: return QStringLiteral("NUMERIC(12,2)");
    case dbftString:
    case dbftDate:
    case dbftBool:
        if (fieldSize <= 0)
            throw EConvertError(QStringLiteral("信息项长度必须大于0。"));
        return QStringLiteral("CHARACTER VARYING(%1)").arg(fieldSize);
    case dbftUnknown: break;
    }
    // dbftUnknown, or any value outside the enumeration, throws.
    throw EConvertError(QStringLiteral("信息项类型未知，不能建立数据库列。"));
}
