#pragma once
#include <array>
#include <string>
#include <string_view>

#include "console/Console.h"
#include "console/KeyCode.h"

// The keys that can end an edit; the index is EditField's result.
extern const std::array<KeyCode, 51> ExitKeyTable;

// Edits the fixed-width field in place on one row; returns the index of the
// exit key that ended the editing.
int EditField(Console& console, std::string_view allowedChars, std::string& field, int row,
              int column, int attribute, int exitKeySelector);
