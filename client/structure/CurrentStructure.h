#pragma once
// The process-wide structure model and custom structure, loaded after login
// and kept until the program ends. Null before they are loaded.

#include <memory>

class TOpenStructure;
class TCustomStructure;

extern std::unique_ptr<TOpenStructure> CurrentStructure;
extern std::unique_ptr<TCustomStructure> CurrentCustomStructure;
