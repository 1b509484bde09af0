#pragma once
// Database errors sorted by their SQLSTATE into the kinds the application's
// exception handler tells apart, so that the user sees the fitting message:
// a division by zero (22012) as a division error, a value the column cannot
// take as a number or date (22P02, 22003, 22007, 22008, 22018) as a
// conversion error, a lost connection (class 08, 57P01-57P03) as the
// interrupted-link message, everything else as a database error.

#include <exception>

class EDatabaseError;

std::exception_ptr MappedDatabaseError(const EDatabaseError& e);
// Throws the mapped error.
[[noreturn]] void ThrowMappedDatabaseError(const EDatabaseError& e);
