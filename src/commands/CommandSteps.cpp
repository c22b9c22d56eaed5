/*
 * Gives the browsing commands their common output: padding a field, showing result lines and
 * printing them. The number of lines decides whether they are written straight into the work area
 * or handed to the scrolling viewer. Printing opens, writes and closes the printer as separate
 * steps under the error trap.
 */
#include "commands/CommandSteps.h"

#include <memory>

#include "console/KeyReader.h"
#include "lists/ListViewer.h"
#include "console/Pause.h"
#include "shell/ErrorTrap.h"
#include "shell/ProgramState.h"
#include "shell/StatusLine.h"

namespace {

constexpr int ListTop = 6, ListLeft = 21, ListRows = 10, ListWidth = static_cast<int>(ResultLineWidth);
constexpr int LineColour = 15, WorkBackground = 2;
constexpr int DoubleLine = 1;

}  // namespace

std::string PaddedTo(std::string_view text, std::size_t width) {
  std::string padded(text);
  // resize would cut a longer text, hence the test.
  if (padded.size() < width) padded.resize(width, ' ');
  return padded;
}

void ShowResultLines(ProgramState& state, std::span<const std::string> lines, int frameColour,
                     std::string_view validKeys) {
  Console& console = state.Console;
  const int count = static_cast<int>(lines.size());
  // Ten lines still fit; the eleventh brings the viewer. An empty list comes this way too and just
  // waits for a key.
  if (count <= ListRows) {
    ShowStatus(state, "Any key to continue ...");
    // Cut as the viewer cuts them: a long full name would run over the frame.
    for (int i = 0; i < count; ++i) {
      PrintAt(console, ListTop + i, ListLeft + 1, LineColour, WorkBackground,
              std::string_view(lines[i]).substr(0, ListWidth));
    }
    ReadKeyCode(console);
    return;
  }
  ShowStatus(state, validKeys);
  ListViewer(console, {.top = ListTop, .left = ListLeft, .rows = ListRows, .width = ListWidth},
             {.text = LineColour, .frame = frameColour, .background = WorkBackground}, DoubleLine, lines);
}

void PrintLines(ProgramState& state, std::span<const std::string> lines) {
  std::unique_ptr<TextFileWriter> printer = Trapped(state, [&] { return state.Dos.OpenPrinter(); });
  for (const std::string& line : lines) {
    const std::string text = line + "\r\n";
    // Each line is a trapped step of its own, so a retry does not print the earlier lines again.
    Trapped(state, [&] { printer->Write(text); });
  }
  Trapped(state, [&] { printer->Close(); });
}
