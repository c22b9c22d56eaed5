#pragma once
#include <span>
#include <string>

#include "console/Console.h"

// A framed, scrolling window over more entries than it has rows; returns on Esc.
void ListViewer(Console& console, int top, int left, int textColour, int frameColour,
                int background, int frameStyle, int count, int rows, int width,
                std::span<const std::string> entries);
