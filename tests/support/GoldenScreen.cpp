/*
 * Reads a golden file into a legend, rows of text, rows of colour letters and an optional cursor,
 * then compares them cell by cell with a picture of the screen. ReadGolden checks the shape of the
 * file first, so the comparison can index 25 rows of 80 cells without checks of its own. Glyphs
 * are compared as code points and colours as legend letters. Differences gather in one diff text,
 * and the match succeeds when that text stays empty.
 */
#include "support/GoldenScreen.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include "console/Cp437.h"

namespace {

// The index is the colour number within an attribute, so the order matters. Only the first eight
// can be backgrounds.
constexpr const char* ColourNames[16] = {"black",      "blue",        "green",      "cyan",
                                         "red",        "magenta",     "brown",      "light grey",
                                         "dark grey",  "light blue",  "light green", "light cyan",
                                         "light red",  "light magenta", "yellow",   "white"};

std::string AttributeName(std::uint8_t attr) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", attr);
  // Bits 0-3 are the foreground, bits 4-6 the background and bit 7 blink: 0x9E gives "0x9E (yellow
  // on blue blink)".
  std::string name = std::string(hex) + " (" + ColourNames[attr & 15] + " on " + ColourNames[(attr >> 4) & 7];
  if (attr & 0x80) name += " blink";
  return name + ")";
}

int ColourNumber(const std::string& name) {
  for (int i = 0; i < 16; ++i) {
    if (name == ColourNames[i]) return i;
  }
  return -1;
}

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  // A cell that is not blank exists by now, so the search from the end cannot fail.
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// "yellow on red" or "white on blue blink" as an attribute.
std::optional<std::uint8_t> ParseColours(const std::string& text) {
  std::string rest = Trim(text);
  bool blink = false;
  // Blink comes off first, or it would be taken for part of the background's name.
  if (rest.size() > 6 && rest.ends_with(" blink")) {
    blink = true;
    rest = Trim(rest.substr(0, rest.size() - 6));
  }
  const auto on = rest.find(" on ");
  if (on == std::string::npos) return std::nullopt;
  const int fg = ColourNumber(Trim(rest.substr(0, on)));
  const int bg = ColourNumber(Trim(rest.substr(on + 4)));
  // A background above 7 would spill into the blink bit: "black on dark grey" would give 0x80, the
  // same as "black on black blink".
  if (fg < 0 || bg < 0 || bg > 7) return std::nullopt;
  // "yellow on red" is 4 * 16 + 14 = 0x4E.
  return static_cast<std::uint8_t>(bg * 16 + fg + (blink ? 0x80 : 0));
}

// UTF-8 as code points; a byte that is no valid sequence stands for itself.
std::u32string DecodeUtf8(const std::string& text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // The high bits of the first byte give the length of the sequence; 0 marks a byte that cannot
    // start one. E2 96 88 has length 3 and starts ch at 2, which the next two bytes turn into 0x96
    // and then 0x2588.
    const int length = byte < 0x80 ? 1 : (byte >> 5) == 6 ? 2 : (byte >> 4) == 14 ? 3 : (byte >> 3) == 30 ? 4 : 0;
    char32_t ch = length == 1 ? byte : length == 2 ? byte & 0x1F : length == 3 ? byte & 0x0F : byte & 0x07;
    // A sequence cut off by the end of the text is invalid, and the loop below then reads nothing
    // past it.
    bool valid = length > 0 && i + static_cast<std::size_t>(length) <= text.size();
    for (int k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      valid = (next & 0xC0) == 0x80;
      ch = (ch << 6) | (next & 0x3F);
    }
    if (!valid) {
      // Only this one byte is used up, so decoding resumes at the very next one and a good
      // character after a bad byte is kept.
      out.push_back(byte);
      ++i;
      continue;
    }
    out.push_back(ch);
    i += static_cast<std::size_t>(length);
  }
  return out;
}

std::string Utf8(const std::u32string& text) {
  std::string out;
  for (char32_t ch : text) AppendUtf8(out, ch);
  return out;
}

std::u32string WithoutTrailingBlanks(std::u32string text) {
  while (!text.empty() && text.back() == U' ') text.pop_back();
  return text;
}

// ReadGolden returns this only with 25 text rows and 25 colour rows of 80 cells each, and with
// each colour letter present in the legend.
struct Golden {
  std::map<char, std::uint8_t> legend;
  std::vector<std::u32string> text;  // padded to 80
  std::vector<std::string> colours;
  std::optional<std::string> cursor;  // "hidden" or "row,column"
};

// The golden file parsed; an empty result and the reason when it is malformed.
std::optional<Golden> ReadGolden(const std::string& path, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "no golden file " + path;
    return std::nullopt;
  }
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    // Files with CRLF line ends read the same as those with LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  Golden golden;
  std::size_t i = 0;
  while (i < lines.size() && (lines[i].empty() || lines[i][0] == '#')) ++i;
  if (i >= lines.size() || lines[i] != "legend:") {
    error = path + ": expected \"legend:\" after the comments";
    return std::nullopt;
  }
  for (++i; i < lines.size() && lines[i] != "text:"; ++i) {
    if (Trim(lines[i]).empty()) continue;
    const std::string& line = lines[i];
    // The letter is at index 0, " = " at 1 to 3 and the colours from 4 on. The size test comes
    // first so that substr is never asked to start past the end.
    const auto colours = line.size() > 4 && line.substr(1, 3) == " = " ? ParseColours(line.substr(4)) : std::nullopt;
    if (!colours) {
      error = path + ": a legend line is \"x = colour on colour\", not \"" + line + "\"";
      return std::nullopt;
    }
    // MatchesGolden turns the legend round, from attribute to letter, which needs one letter per
    // attribute.
    for (const auto& [letter, attr] : golden.legend) {
      if (attr == *colours) {
        error = path + ": " + std::string(1, letter) + " and " + line[0] + " name the same colours";
        return std::nullopt;
      }
    }
    if (!golden.legend.emplace(line[0], *colours).second) {
      error = path + ": " + line[0] + " stands twice in the legend";
      return std::nullopt;
    }
  }
  // With i at "text:", the rows are at i + 1 to i + 25 and "colours:" must be at i + 26. When
  // "text:" was never found, i is the number of lines and the first test catches it too.
  if (i + 1 + Screen::Rows >= lines.size() || lines[i + 1 + Screen::Rows] != "colours:") {
    error = path + ": expected \"text:\", 25 lines and \"colours:\"";
    return std::nullopt;
  }
  for (int row = 1; row <= Screen::Rows; ++row) {
    std::u32string text = DecodeUtf8(lines[i + static_cast<std::size_t>(row)]);
    if (text.size() > Screen::Cols) {
      error = path + ": text row " + std::to_string(row) + " is longer than 80 cells";
      return std::nullopt;
    }
    // Blanks left off in the file are put back, so that each row can be compared over its full
    // width.
    text.resize(Screen::Cols, U' ');
    golden.text.push_back(text);
  }
  // Steps over "text:", its 25 rows and "colours:" to the first colour row.
  i += 2 + Screen::Rows;
  for (int row = 1; row <= Screen::Rows; ++row, ++i) {
    // A row missing at the end of the file counts as empty and fails the length check.
    const std::string line = i < lines.size() ? lines[i] : "";
    if (line.size() != Screen::Cols) {
      error = path + ": colour row " + std::to_string(row) + " is not 80 letters";
      return std::nullopt;
    }
    for (char letter : line) {
      if (!golden.legend.contains(letter)) {
        error = path + ": colour row " + std::to_string(row) + " uses " + letter + ", which the legend lacks";
        return std::nullopt;
      }
    }
    golden.colours.push_back(line);
  }
  for (; i < lines.size(); ++i) {
    if (Trim(lines[i]).empty()) continue;
    if (!lines[i].starts_with("cursor:")) {
      error = path + ": unexpected line after the colours: " + lines[i];
      return std::nullopt;
    }
    // Kept as text and compared as text, so "23,43" must have no blank after the comma. With
    // several cursor lines the last one counts.
    golden.cursor = Trim(lines[i].substr(7));
  }
  return golden;
}

// A line of carets under the cells that differ.
std::string Marks(const std::vector<bool>& differs) {
  // The first blank stands under the "-" or "+" that begins the diff lines above, which puts each
  // caret under its cell.
  std::string marks = " ";
  for (bool d : differs) marks += d ? '^' : ' ';
  while (!marks.empty() && marks.back() == ' ') marks.pop_back();
  return marks;
}

}  // namespace

::testing::AssertionResult MatchesGolden(const Screen& screen, const std::string& name) {
  return MatchesGolden(Picture(screen), name);
}

::testing::AssertionResult MatchesGolden(const ScreenPicture& picture, const std::string& name) {
  const std::string path = std::string(KORVANE_GOLDEN_DIR) + "/" + name + ".txt";
  std::string error;
  const std::optional<Golden> golden = ReadGolden(path, error);
  if (!golden) return ::testing::AssertionFailure() << error;

  // The legend turned round; ReadGolden has made sure that no attribute has two letters.
  std::map<std::uint8_t, char> letters;
  for (const auto& [letter, attr] : golden->legend) letters[attr] = letter;
  std::map<std::uint8_t, bool> unknown;

  std::ostringstream diff;
  for (int row = 0; row < Screen::Rows; ++row) {
    std::u32string actual = picture.glyphs[row];
    // Brings the row to exactly 80 cells whatever its length in the picture, as the loop below
    // reads each of them.
    actual.resize(Screen::Cols, U' ');
    std::vector<bool> differs(Screen::Cols);
    bool any = false;
    for (int col = 0; col < Screen::Cols; ++col) {
      differs[col] = actual[col] != golden->text[row][col];
      any = any || differs[col];
    }
    if (!any) continue;
    diff << "@@ text, row " << row + 1 << " @@\n"
         << "-" << Utf8(WithoutTrailingBlanks(golden->text[row])) << "\n"
         << "+" << Utf8(WithoutTrailingBlanks(actual)) << "\n"
         << Marks(differs) << "\n";
  }
  for (int row = 0; row < Screen::Rows; ++row) {
    std::string actual;
    std::vector<bool> differs(Screen::Cols);
    bool any = false;
    for (int col = 0; col < Screen::Cols; ++col) {
      const std::uint8_t attr = picture.attrs[row][col];
      const auto letter = letters.find(attr);
      // An attribute outside the legend shows as "?" in the diff. Its entry here also adds a line
      // to the diff below, so such a cell fails the match by itself.
      if (letter == letters.end()) unknown[attr] = true;
      actual += letter == letters.end() ? '?' : letter->second;
      differs[col] = actual.back() != golden->colours[row][col];
      any = any || differs[col];
    }
    if (!any) continue;
    diff << "@@ colours, row " << row + 1 << " @@\n"
         << "-" << golden->colours[row] << "\n"
         << "+" << actual << "\n"
         << Marks(differs) << "\n";
  }
  // The map lists each unknown attribute once, however many cells use it.
  for (const auto& [attr, ignored] : unknown) diff << "? = " << AttributeName(attr) << ", not in the legend\n";
  // A golden without a cursor line leaves the cursor unchecked.
  if (golden->cursor) {
    const std::string actual = picture.cursorVisible ? std::to_string(picture.cursorRow) + "," +
                                                           std::to_string(picture.cursorCol)
                                                     : "hidden";
    if (actual != *golden->cursor) diff << "@@ cursor @@\n-" << *golden->cursor << "\n+" << actual << "\n";
  }
  if (diff.str().empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the screen differs from golden " << path << "\n--- golden\n+++ screen\n"
                                       << diff.str();
}
