// The list windows on the real terminal back end in a pseudo-terminal: the
// bytes one key sends to the terminal. A one-line move of the list viewer is
// one region scroll and one new line; the flag picker's move within its
// window rewrites two lines, and at the window's edge scrolls as well.
// Usage: bench_lists [--window viewer|picker]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "VtermHarness.h"
#include "console/Console.h"
#include "console/ScreenPrimitives.h"
#include "console/TerminalConsole.h"
#include "lists/FlagPicker.h"
#include "lists/ListViewer.h"

using namespace std::chrono_literals;

namespace {

constexpr int Count = 50;
constexpr auto Quiet = 150ms;
constexpr const char* Down = "\x1b[B";
constexpr const char* PgDn = "\x1b[6~";

// Directory paths as a drive's tree gives them: of different lengths and
// letters, so that neighbouring lines share little.
std::vector<std::string> Entries() {
  const std::vector<std::string> words{"DOS", "UTIL", "PROJECTS", "LETTERS", "GAMES", "BACKUP",
                                       "TOOLS", "WP51", "LOTUS", "DBASE", "SOURCE", "OLD", "TEMP"};
  std::vector<std::string> entries{"\\"};
  for (int i = 1; entries.size() < Count; ++i) {
    std::string path = "\\" + words[i % words.size()] + "\\";
    for (int depth = i % 3; depth > 0; --depth) path += words[(i * 7 + depth) % words.size()] + std::to_string(i) + "\\";
    entries.push_back(path);
  }
  return entries;
}

// What stands around a list window in the program: the frame, the menu at
// the left and the green work area.
void DrawMainScreen(Console& console) {
  const int dividers[] = {5, 18, 20, 22};
  DrawFrame(console, 3, 6, 24, 75, 4, dividers, 2, MakeAttribute(9, 0));
  for (int item = 1; item <= 10; ++item) {
    WriteDirect(console, " Menu item " + std::to_string(item), 5 + item, 7, MakeAttribute(0, 7));
  }
  DrawBox(console, 22, 7, 73, 16, "", 0, 0, 2, 2);
}

// The window in the terminal, with the callers' geometry (Dir List, the picker).
int RunWindow(const std::string& kind) {
  TerminalConsole device;
  Console console(device);
  const auto entries = Entries();
  DrawMainScreen(console);
  if (kind == "viewer") {
    ListViewer(console, {.top = 6, .left = 21, .rows = 10, .width = 50},
               {.text = 15, .frame = 0, .background = 2}, 1, entries);
  } else {
    ListGeometry window{.top = 6, .left = 21, .rows = 10, .width = 45};
    std::string flags;
    FlagPicker(console, window, {.text = 15, .frame = 0, .background = 2}, 0, entries, flags);
  }
  return 0;
}

[[noreturn]] void Fail(const char* what, const VtermHarness& h) {
  std::fprintf(stderr, "bench_lists: %s\n%s", what, h.Dump().c_str());
  std::exit(1);
}

std::string Line(int i) { return Entries()[static_cast<std::size_t>(i - 1)]; }

// Bytes the terminal receives for the key, once the screen shows its effect.
std::size_t KeyBytes(VtermHarness& h, const char* key, const std::function<bool()>& done, const char* what) {
  const std::size_t before = h.BytesRead();
  h.Send(key);
  if (!h.WaitFor(done, 5s)) Fail(what, h);
  h.WaitQuiet(Quiet, 5s);
  return h.BytesRead() - before;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "--window") return RunWindow(argv[2]);
  const std::string self = std::filesystem::canonical("/proc/self/exe");

  VtermHarness::Options options;
  options.args = {"--window", "viewer"};
  std::size_t viewerDown = 0, viewerPage = 0;
  {
    VtermHarness h(self, options);
    if (!h.WaitFor([&] { return h.Text(7, 22, static_cast<int>(Line(1).size())) == Line(1); }, 10s))
      Fail("no list viewer", h);
    h.WaitQuiet(Quiet, 5s);
    viewerDown = KeyBytes(h, Down, [&] { return h.Text(7, 22, static_cast<int>(Line(2).size())) == Line(2); },
                          "the viewer did not scroll");
    viewerPage = KeyBytes(h, PgDn, [&] { return h.Text(7, 22, static_cast<int>(Line(12).size())) == Line(12); },
                          "the viewer did not page");
    h.Send("\x1b");
    if (h.WaitExit(10s) != 0) Fail("the viewer did not end", h);
  }

  options.args = {"--window", "picker"};
  std::size_t pickerMove = 0, pickerScroll = 0;
  {
    VtermHarness h(self, options);
    if (!h.WaitFor([&] { return h.Text(7, 23, static_cast<int>(Line(1).size())) == Line(1); }, 10s))
      Fail("no flag picker", h);
    h.WaitQuiet(Quiet, 5s);
    pickerMove = KeyBytes(h, Down, [&] { return h.Background(8, 23) == 7; }, "the highlight did not move");
    for (int i = 0; i < 8; ++i) h.Send(Down);
    if (!h.WaitFor([&] { return h.Background(16, 23) == 7; }, 5s)) Fail("the highlight did not reach the bottom", h);
    h.WaitQuiet(Quiet, 5s);
    pickerScroll = KeyBytes(h, Down, [&] { return h.Text(7, 23, static_cast<int>(Line(2).size())) == Line(2); },
                            "the picker did not scroll");
    h.Send("\r");
    if (h.WaitExit(10s) != 0) Fail("the picker did not end", h);
  }

  std::printf("lists: bytes one key sends to the terminal (the list windows alone, no program start):\n");
  std::printf("  %-40s %6zu bytes\n", "viewer Down (one-line scroll)", viewerDown);
  std::printf("  %-40s %6zu bytes\n", "viewer PgDn (whole page)", viewerPage);
  std::printf("  %-40s %6zu bytes\n", "picker Down (highlight moves)", pickerMove);
  std::printf("  %-40s %6zu bytes\n", "picker Down (window scrolls)", pickerScroll);
  return 0;
}
