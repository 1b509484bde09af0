#pragma once
// Which codes an entry may take. A grouping code (CODE_LEAF "0") only
// orders other codes; unless any code is allowed it cannot be chosen. The
// item C0301 (the organization holding a person's relation) takes only the
// organizations that hold persons: kinds 631, 632, 711 and 799 of D0121.

#include <QString>

struct TCodeChoiceRule {
    bool AllowAnyCode = true;
    QString ItemName; // the item being entered (C0301 has its own rule)
    QString ItemCaption; // for messages
};

// Why the code cannot be chosen, or "" when it can. kind is the row's
// CODE_LEAF for code tables, its D0121 for organizations.
QString CodeChoiceRefusal(const TCodeChoiceRule& rule, const QString& code, const QString& text, const QString& kind);

// The rule of an entry of the item from its lookup table: organization
// look-ups (tables whose name begins with "D") take any organization, code
// tables only the codes that may be chosen.
TCodeChoiceRule CodeChoiceRuleFor(const QString& table, const QString& itemName, const QString& itemCaption);
