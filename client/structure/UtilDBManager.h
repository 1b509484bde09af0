#pragma once
// The utility manager: reads the enumeration texts once per manager.

#include "client/structure/EnumMapping.h"

#include <QSqlDatabase>

#include <memory>

class IUtilManager {
public:
    virtual ~IUtilManager() = default;
    virtual const TEnumMapping& LoadEnumMapping() = 0;
};

class TUtilDBManager : public IUtilManager {
public:
    explicit TUtilDBManager(QSqlDatabase db) : m_db(std::move(db)) { }
    // Read on the first call, kept afterwards.
    const TEnumMapping& LoadEnumMapping() override;

private:
    QSqlDatabase m_db;
    std::unique_ptr<TEnumMapping> m_mapping;
};
