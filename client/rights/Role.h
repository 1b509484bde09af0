#pragma once
#include <QString>

struct TRole {
    int RoleId = 0;
    QString RoleName;
    QString Caption;
    int OrderNum = 0;
    int IsSystem = 0; // 1 = the built-in administration role
};

// Right types of SYS_ROLE_RIGHT / SYS_USER_RIGHT.
inline constexpr const char* kRightOrganization = "D01";
inline constexpr const char* kRightStructure = "STRUCTURE";
inline constexpr const char* kRightFunction = "FUNCTION";
