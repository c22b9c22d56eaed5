#pragma once
#include <span>
#include <string>

#include "console/Console.h"
#include "lists/ListWindow.h"

// A framed, scrolling window over more entries than it has rows; returns on Esc.
void ListViewer(Console& console, const ListGeometry& window, const ListColours& colours,
                int frameStyle, std::span<const std::string> entries);
