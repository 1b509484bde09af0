#pragma once
// Starting the data module the way the program does at start: with the
// progress window, and a failed start told to the user in "提示".

#include "client/shell/DMComPty.h"

#include <memory>

std::unique_ptr<TDMComPty> StartDataModule();
