#include "commands/DirTree.h"

#include <string>
#include <vector>

#include "commands/CommandSteps.h"
#include "console/Pause.h"
#include "selection/DirectoryScan.h"
#include "selection/DriveLetterPrompt.h"
#include "shell/NumberText.h"
#include "shell/ProgramState.h"
#include "shell/StatusLine.h"

namespace {

constexpr int SourceRow = 21, SourceColumn = 16, CountColumn = 43;
constexpr int SourceForeground = 11, SourceBackground = 0;
// The frame in the colour of the background: no visible frame lines.
constexpr int FrameGreen = 2;

}  // namespace

void DirTree(ProgramState& state) {
  ShowStatus(state, "Source drive");
  AskDriveLetter(state);

  if (!CheckAndScanDrive(state)) return;

  ClearWorkArea(state);
  // The count stands in the fourth print zone of the row; the zones between are blank.
  PrintAt(state.Console, SourceRow, SourceColumn, SourceForeground, SourceBackground,
          PaddedTo(state.Command.DriveList[0], CountColumn - SourceColumn) +
              NumberText(static_cast<int>(state.Command.DirectoryTable.size())) + "directories found.");

  // A path deeper than the window shows its end, its own name whole.
  std::vector<std::string> lines;
  lines.reserve(state.Command.DirectoryTable.size());
  for (const std::string& path : state.Command.DirectoryTable) {
    lines.push_back(CutPathToFit(path, ResultLineWidth));
  }
  ShowResultLines(state, lines, FrameGreen, "Valid keys: Home/PgUp/PgDn/End/Up,Dn arrow/Esc");
}
