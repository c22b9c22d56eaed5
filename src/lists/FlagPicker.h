#pragma once
#include <span>
#include <string>

#include "console/Console.h"
#include "lists/ListWindow.h"

// Lets the user flag entries with the space bar; returns on Enter with one
// character "0" or "1" per entry in flags. window.rows is lowered to the
// number of entries.
void FlagPicker(Console& console, ListGeometry& window, const ListColours& colours, int frameStyle,
                std::span<const std::string> entries, std::string& flags);
