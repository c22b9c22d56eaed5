#pragma once
#include <array>
#include <functional>

struct ProgramState;

// The commands behind menu items 1..9 (Copy .. Volume ID); an empty entry
// goes straight back to the main-menu display. main.cpp fills it.
using CommandTable = std::array<std::function<void(ProgramState&)>, 9>;
