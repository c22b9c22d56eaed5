/*
 * Searches a drive for files matching a specification, shows their full names and prints them on
 * request. The drive is scanned first, and a failed scan ends the command before any further
 * question. The hard copy is asked for before the search, but the printer is checked only once the
 * list has been viewed.
 */
#include "commands/Locate.h"

#include <deque>
#include <string>
#include <vector>

#include "commands/CommandSteps.h"
#include "drive/DosName.h"
#include "selection/DirectoryScan.h"
#include "selection/DriveLetterPrompt.h"
#include "selection/FileEnumeration.h"
#include "selection/FileSpecification.h"
#include "shell/FileRowText.h"
#include "shell/ProgramState.h"
#include "shell/StatusLine.h"

namespace {

constexpr int FrameBlack = 0;
constexpr std::size_t SizeColumn = 50, DateColumn = 60, TimeColumn = 70;

void PlaceField(std::vector<std::string>& lines, std::size_t column, const std::string& text) {
  // Columns count from 1. For column 50 a line of up to 49 characters is padded to 49 and the text
  // follows; a line of 50 or more stays as it is, and the text goes on a new line after 49 blanks.
  if (lines.back().size() >= column) lines.emplace_back();
  lines.back().resize(column - 1, ' ');
  lines.back() += text;
}

}  // namespace

std::vector<std::string> HardCopyLines(const FileRow& row) {
  std::vector<std::string> lines{row.Name};
  PlaceField(lines, SizeColumn, SizeText(row));
  PlaceField(lines, DateColumn, DateText(row));
  PlaceField(lines, TimeColumn, TimeText(row));
  return lines;
}

void Locate(ProgramState& state) {
  ShowStatus(state, "Source Drive");
  AskDriveLetter(state);

  if (!CheckAndScanDrive(state)) return;

  ClearWorkArea(state);
  state.Command.LocateMode = true;
  AskFileSpecification(state);
  const bool hardCopy = AskYesNoQuestion(state, "Create Hard Copy [y/n]?");

  EnumerateFiles(state);
  ClearWorkArea(state);
  const std::deque<FileRow>& table = state.Command.FileTable;
  std::vector<std::string> lines;
  lines.reserve(table.size());
  for (const FileRow& row : table) lines.push_back(CutPathToFit(WithoutTrailingBlanks(row.Name), ResultLineWidth));
  ShowResultLines(state, lines, FrameBlack, "Valid keys: Home/PgUp/PgDn/End/Up,Dn Arrow/Esc");

  // A printer that is not ready now cancels the hard copy without a word.
  if (!hardCopy || state.Dos.PrinterReady() != FileResult::Done) return;
  std::vector<std::string> printOut;
  // Built from the rows again, because the screen lines hold only names, possibly cut.
  for (const FileRow& row : table) {
    for (std::string& line : HardCopyLines(row)) printOut.push_back(std::move(line));
  }
  PrintLines(state, printOut);
}
