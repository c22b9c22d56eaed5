// Runs a terminal program in an 80x25 pseudo-terminal, waits until its screen
// is still, and draws that screen with PC console fonts into a PNG file:
//   korvane_screenshot [--font PSF]... [--keys TEXT] [--cwd DIR] [--settle MS]
//                      OUTPUT.png PROGRAM [ARGUMENT]...
// A character comes from the first font that has it. TEXT is typed after the
// first still screen; \e \r \t \\ and \xHH stand for Esc, Enter, Tab, a
// backslash and any byte. The screen's text goes to standard output.
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "PngImage.h"
#include "PsfFont.h"
#include "VtermHarness.h"

namespace {

constexpr int Rows = 25, Cols = 80;

// The VGA text-mode colours, PC numbering.
const PngImage::Palette VgaPalette = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}};

std::string Unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char code = text[++i];
    if (code == 'e') out += '\x1b';
    else if (code == 'r') out += '\r';
    else if (code == 't') out += '\t';
    else if (code == 'x' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
             std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else out += code;
  }
  return out;
}

// Box-drawing and block characters join up across cells: the VGA copies their
// eighth pixel column into the ninth, as here.
bool JoinsRight(char32_t ch) { return ch >= 0x2500 && ch <= 0x259F; }

int Colour(int pc, int fallback) { return pc >= 0 && pc <= 15 ? pc : fallback; }

// The first font that has ch, else the first font.
const PsfFont& FontFor(const std::vector<PsfFont>& fonts, char32_t ch) {
  for (const PsfFont& font : fonts)
    if (font.Has(ch)) return font;
  return fonts.front();
}

void Render(const VtermHarness& screen, const std::vector<PsfFont>& fonts, const std::string& output) {
  const int cellWidth = fonts.front().Width() == 8 ? 9 : fonts.front().Width();
  const int cellHeight = fonts.front().Height();
  PngImage image(Cols * cellWidth, Rows * cellHeight, VgaPalette);
  std::set<char32_t> missing;
  for (int row = 1; row <= Rows; ++row) {
    for (int col = 1; col <= Cols; ++col) {
      char32_t ch = screen.Glyph(row, col);
      if (ch == 0) ch = U' ';
      const PsfFont& font = FontFor(fonts, ch);
      if (!font.Has(ch)) missing.insert(ch);
      int fg = Colour(screen.Foreground(row, col), 7);
      const int bg = Colour(screen.Background(row, col), 0);
      if (screen.Bold(row, col) && fg < 8) fg += 8;
      const bool cursor = screen.CursorVisible() && screen.CursorRow() == row && screen.CursorCol() == col;
      for (int y = 0; y < cellHeight; ++y) {
        for (int x = 0; x < cellWidth; ++x) {
          const int fontX = x < font.Width() ? x : (JoinsRight(ch) ? font.Width() - 1 : -1);
          bool on = fontX >= 0 && y < font.Height() && font.Pixel(ch, fontX, y);
          if (cursor && y >= cellHeight - 2) on = true;  // an underline cursor
          image.Set((col - 1) * cellWidth + x, (row - 1) * cellHeight + y, static_cast<std::uint8_t>(on ? fg : bg));
        }
      }
    }
  }
  for (char32_t ch : missing) std::fprintf(stderr, "korvane_screenshot: no font has U+%04X\n", unsigned(ch));
  image.Write(output);
}

[[noreturn]] void Usage() {
  std::cerr << "usage: korvane_screenshot [--font PSF] [--keys TEXT] [--cwd DIR] [--settle MS] OUTPUT.png PROGRAM [ARGUMENT]...\n";
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace std::chrono;
  std::vector<std::string> fontPaths;
  std::string keys;
  VtermHarness::Options options;
  options.rows = Rows;
  options.cols = Cols;
  milliseconds settle{500};
  int i = 1;
  for (; i + 1 < argc && std::string(argv[i]).rfind("--", 0) == 0; i += 2) {
    const std::string option = argv[i];
    if (option == "--font") fontPaths.push_back(argv[i + 1]);
    else if (option == "--keys") keys = Unescape(argv[i + 1]);
    else if (option == "--cwd") options.workingDirectory = argv[i + 1];
    else if (option == "--settle") settle = milliseconds(std::atoi(argv[i + 1]));
    else Usage();
  }
  if (argc - i < 2) Usage();
  const std::string output = argv[i++];
  const std::string program = argv[i++];
  options.args.assign(argv + i, argv + argc);
  if (fontPaths.empty()) {
    // The VGA font with its double lines; the second fills in the symbols it lacks.
    fontPaths = {"/usr/share/consolefonts/FullGreek-VGA16.psf.gz", "/usr/share/consolefonts/Uni2-VGA16.psf.gz"};
  }

  try {
    std::vector<PsfFont> fonts;
    for (const std::string& path : fontPaths) fonts.emplace_back(path);
    VtermHarness screen(program, options);
    if (!screen.WaitFor([&] { return screen.BytesRead() > 0; }, seconds(15))) {
      std::cerr << "korvane_screenshot: " << program << " showed nothing\n";
      return 1;
    }
    screen.WaitQuiet(settle, seconds(30));
    if (!keys.empty()) {
      screen.Send(keys);
      screen.WaitQuiet(settle, seconds(30));
    }
    if (screen.WaitExit(milliseconds(0))) {
      std::cerr << "korvane_screenshot: " << program << " ended before its screen was taken\n" << screen.Dump();
      return 1;
    }
    Render(screen, fonts, output);
    std::cout << screen.Dump();
  } catch (const std::exception& failure) {
    std::cerr << "korvane_screenshot: " << failure.what() << '\n';
    return 1;
  }
  return 0;
}
