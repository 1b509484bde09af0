#pragma once
// A save refused because the stored row is no longer the one that was read:
// another user changed or deleted it in the meantime. The message says what
// to do; the record stays as the user left it.

#include "common/errors/VarnelError.h"

VARNEL_ERROR_KIND(ERecordConflict, EVarnelError)
