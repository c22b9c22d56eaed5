#pragma once
#include <string>
#include <vector>

#include "console/HeadlessConsole.h"
#include "console/Screen.h"

// How many error tones (1000, 1500, 600 Hz, a tick each) the sound log holds.
int ErrorToneCount(const std::vector<HeadlessConsole::Sound>& sounds);

// Entry texts "E1", "E2", ... "En", or the given prefix with the number.
std::vector<std::string> NumberedEntries(int count, const std::string& prefix = "E");

// The window row (1..rows below top) that holds a glyph in the column, 0 when
// none; a second one fails the test. The glyph found goes to glyph.
int GlyphRow(const Screen& screen, int top, int column, int rows, char& glyph);
