#pragma once
#include "common/errors/VarnelError.h"

// A package, archive or data file that cannot be made or read; the message
// says why in words a user can act on.
VARNEL_ERROR_KIND(EPackageError, EVarnelError)
