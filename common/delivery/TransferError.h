#pragma once
#include "common/errors/VarnelError.h"

// A file could not be sent or received over the exchange.
VARNEL_ERROR_KIND(ETransferError, EVarnelError)
