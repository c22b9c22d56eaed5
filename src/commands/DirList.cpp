/*
 * Lists the files of one directory on the screen and, for a longer list, on paper. The command
 * fills the shared command state step by step (drive, directory, pattern) before EnumerateFiles
 * runs, then reads the rows found from the file table. The text lines made from those rows serve
 * both the screen and the print-out, which puts a heading with the path and the time above them.
 */
#include "commands/DirList.h"

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "commands/CommandSteps.h"
#include "console/KeyReader.h"
#include "drive/DosName.h"
#include "console/Pause.h"
#include "selection/DirectoryPicker.h"
#include "selection/DriveLetterPrompt.h"
#include "selection/FileEnumeration.h"
#include "shell/FileRowText.h"
#include "shell/NumberText.h"
#include "shell/ProgramState.h"
#include "shell/StatusLine.h"

namespace {

constexpr int SourceRow = 21, SourceColumn = 16, CountColumn = 45;
constexpr int SourceForeground = 11, SourceBackground = 0;
constexpr int FrameBlack = 0;

// "Directory list of C:\DOS\ as it appeared on 03-05-1989 at 12:00:00"
std::string PrintHeading(ProgramState& state, const std::string& directory) {
  // One reading gives both the date and the time, so the two cannot fall on different sides of
  // midnight.
  const DosTime now = state.Console.device.Now();
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%02d-%02d-%04d at %02d:%02d:%02d", now.month, now.day,
                now.year, now.hour, now.minute, now.second);
  return "Directory list of " + directory + " as it appeared on " + stamp;
}

}  // namespace

// Each column starts after the widths before it: 20 + 12 puts the date at column 33, another 12
// the time at 45. A name longer than 20 is kept whole and pushes the rest to the right.
std::string DirListLine(const FileRow& row) {
  // A size of 12 digits or more (a host file) still leaves a blank before the date.
  return PaddedTo(WithoutTrailingBlanks(row.Name), 20) + PaddedTo(SizeText(row) + " ", 12) +
         PaddedTo(DateText(row), 12) + TimeText(row);
}

void DirList(ProgramState& state) {
  Console& console = state.Console;
  ShowStatus(state, "Source drive");
  AskDriveLetter(state);
  PickSourceDirectories(state, false);
  state.Command.NamesOnly = true;

  // The list names one directory: of several flagged, the last is the one listed.
  state.Command.SourcePathList.assign(1, std::string(state.Command.SourcePathList.back()));
  const std::string directory = state.Command.DriveList[0] + state.Command.SourcePathList[0];
  // Cut to the room before the count, which would hide its last directory.
  PrintAt(console, SourceRow, SourceColumn, SourceForeground, SourceBackground,
          CutPathToFit(directory, CountColumn - SourceColumn));

  // Replaces whatever patterns the list held, so the enumeration works with this one alone.
  state.Command.PatternList.assign(1, "*.*");
  EnumerateFiles(state);
  const std::deque<FileRow>& table = state.Command.FileTable;
  if (table.empty()) {
    ShowMessage(state, "No files found.", 3);
    return;
  }
  PrintAt(console, SourceRow, CountColumn, SourceForeground, SourceBackground,
          NumberText(static_cast<long long>(table.size())) + "files found.");

  std::vector<std::string> lines;
  lines.reserve(table.size());
  for (const FileRow& row : table) lines.push_back(DirListLine(row));

  ClearWorkArea(state);
  ShowResultLines(state, lines, FrameBlack, "Valid keys: Home/PgUp/PgDn/End/Up,Dn Arrow/Esc");
  // The same limit as in ShowResultLines: a list of 10 was written straight in and ends here, one
  // of 11 went to the viewer and gets the question.
  if (table.size() <= 10) return;

  const char answer = AskOneKey(state, "Would you like a print out [y/n] ?");
  if (answer != 'y' && answer != 'Y') return;
  // The empty second string prints as a blank line between the heading and the files.
  std::vector<std::string> printOut{PrintHeading(state, directory), ""};
  printOut.insert(printOut.end(), lines.begin(), lines.end());
  PrintLines(state, printOut);
}
