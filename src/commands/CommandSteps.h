#pragma once
#include <span>
#include <string>
#include <string_view>

#include "lists/PathCut.h"

struct ProgramState;

// Steps the browsing commands share.

// The text followed by blanks up to width characters (a longer text is kept whole).
std::string PaddedTo(std::string_view text, std::size_t width);

// Characters of one result line in the work area.
inline constexpr std::size_t ResultLineWidth = 50;

// Shows the lines of a result in the work area: up to ten written straight
// in, with "Any key to continue ..." until a key is pressed; more in the list
// viewer, with validKeys on the status line, until Esc.
void ShowResultLines(ProgramState& state, std::span<const std::string> lines, int frameColour,
                     std::string_view validKeys);

// One print-out of the lines, each ended by CR LF. A missing printer or one
// that fails on a line goes to the error trap, which retries that step.
void PrintLines(ProgramState& state, std::span<const std::string> lines);
