/*
 * Defines the two process-wide structure pointers that the header declares; both start null.
 */
#include "client/structure/CurrentStructure.h"

#include "client/structure/CustomStructure.h"
#include "client/structure/OpenStructure.h"

std::unique_ptr<TOpenStructure> CurrentStructure;
std::unique_ptr<TCustomStructure> CurrentCustomStructure;
