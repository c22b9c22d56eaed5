/*
 * Small helpers that count error tones in a sound log, make numbered entry names and find the one
 * glyph in a screen column.
 */
#include "support/SelectionFixtures.h"

#include <gtest/gtest.h>

int ErrorToneCount(const std::vector<HeadlessConsole::Sound>& sounds) {
  int count = 0;
  for (std::size_t i = 0; i + 2 < sounds.size(); ++i) {
    if (sounds[i].hz == 1000 && sounds[i + 1].hz == 1500 && sounds[i + 2].hz == 600) {
      ++count;
      // Together with the loop's own step this passes the whole triple, so no sound is counted in
      // two tones.
      i += 2;
    }
  }
  return count;
}

std::vector<std::string> NumberedEntries(int count, const std::string& prefix) {
  std::vector<std::string> entries;
  for (int i = 1; i <= count; ++i) entries.push_back(prefix + std::to_string(i));
  return entries;
}

// Rows count from 1 below top, and 0 means none was found, in which case glyph is left as it was.
// A second glyph fails the test, and the lower one is returned.
int GlyphRow(const Screen& screen, int top, int column, int rows, char& glyph) {
  int found = 0;
  for (int r = 1; r <= rows; ++r) {
    const char ch = static_cast<char>(screen.At(top + r, column).ch);
    if (ch == ' ') continue;
    EXPECT_EQ(found, 0) << "second glyph on window row " << r;
    found = r;
    glyph = ch;
  }
  return found;
}
