#pragma once
#include <span>
#include <string>

#include "console/Console.h"
#include "lists/ListWindow.h"

// Lets the user flag entries with the space bar; returns on Enter with one
// character per entry in flags: '0' none, '1' flagged, and where branches
// are allowed '2', a root flagged with `+` together with every entry below
// it. window.rows is lowered to the number of entries.
void FlagPicker(Console& console, ListGeometry& window, const ListColours& colours, int frameStyle,
                std::span<const std::string> entries, std::string& flags, const BranchOptions& branches = {});
