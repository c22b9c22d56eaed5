#pragma once
#include <string>
#include <string_view>

#include "console/Console.h"

// Waits that many seconds; keys pressed meanwhile stay waiting.
void Pause(Console& console, int seconds);

// 1000 Hz, 1500 Hz, 600 Hz, one clock tick each.
void ErrorTone(Console& console);

// Shows the prompt and " [ ]", takes one key of code 33..126 and returns it.
std::string AskKeyInBrackets(Console& console, int row, int column, int foreground, int background,
                             std::string_view prompt);

// Colours, cursor to (row, column), the text; the cursor stays after it.
void PrintAt(Console& console, int row, int column, int foreground, int background,
             std::string_view text);

// Style 0 a blank panel, style 1 a double-line frame, drawn ON the bounds.
void DrawListBox(Console& console, int top, int left, int bottom, int right, int style,
                 int foreground, int background);
void DrawListDivider(Console& console, int top, int column, int bottom, int style, int foreground,
                     int background);
