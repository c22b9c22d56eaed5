#pragma once
#include <cstdint>

// Code page 437, the PC's character set, against Unicode.

// The glyph a code shows, control range included; 0 shows as a blank.
char32_t Cp437ToUnicode(std::uint8_t code);

// The code of a typed or pasted character, or -1 where the code page has none.
// Only printable characters count: the glyphs of the control range (and 127)
// would turn into control keys, so they give -1 too.
int Cp437FromUnicode(char32_t ch);

// How a code shows on a terminal without UTF-8: a character of the terminal's
// line-drawing set, named by its VT100 letter (as ncurses' ACS table is
// indexed), or the nearest printable ASCII character.
struct Cp437Fallback {
  bool lineDrawing = false;
  char ch = ' ';
};
Cp437Fallback Cp437ToAscii(std::uint8_t code);
