#pragma once
#include <span>
#include <string>

#include "console/Console.h"

// Lets the user flag entries with the space bar; returns on Enter with one
// character "0" or "1" per entry in flags. rows is lowered to count.
void FlagPicker(Console& console, int top, int left, int textColour, int frameColour,
                int background, int frameStyle, int count, int& rows, int width,
                std::span<const std::string> entries, std::string& flags);
