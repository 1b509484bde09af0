#pragma once
#include "client/query/ui/CodeEditorFactory.h"

// The grid's editor for coded items: the code box over the item's code
// table. Code tables offer only leaf codes; organization look-ups (tables
// whose name begins with "D") any organization.
TCodeEditorFactory CodeBoxEditorFactory();
