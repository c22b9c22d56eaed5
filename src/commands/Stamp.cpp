#include "commands/Stamp.h"

#include <string>

#include "commands/CommandSteps.h"
#include "console/KeyReader.h"
#include "console/ScrollRegion.h"
#include "console/Pause.h"
#include "selection/DirectoryPicker.h"
#include "selection/DriveLetterPrompt.h"
#include "selection/FileEnumeration.h"
#include "selection/FileSpecification.h"
#include "shell/ErrorTrap.h"
#include "shell/FileRowText.h"
#include "shell/ModeScope.h"
#include "shell/ProgramState.h"
#include "shell/StatusLine.h"

namespace {

constexpr int FieldColumn = 43;
constexpr int SourceRow = 21, SourceColumn = 16;
constexpr std::size_t SourceWidth = 59;  // the Source value field, columns 16 to 74
constexpr int FirstProgressRow = 7, LastProgressRow = 17;
constexpr int NameColumn = 23, DateColumn = 40, TimeColumn = 50;
constexpr const char* StampChars = "0123456789:/";

// Positions are not checked against the length of the text, so callers must test its size first.
bool DigitsAt(std::string_view text, std::initializer_list<std::size_t> positions) {
  for (std::size_t position : positions) {
    if (text[position] < '0' || text[position] > '9') return false;
  }
  return true;
}

// Both characters must already be known to be digits: "07" gives 0 * 10 + 7 = 7, while other
// characters would give a meaningless number.
int GroupAt(std::string_view text, std::size_t position) {
  return (text[position] - '0') * 10 + (text[position + 1] - '0');
}

// Asks for the new date and time; false when the command ends here.
bool AskDateAndTime(ProgramState& state, std::string& date, std::string& time) {
  // The stamp fields take only digits and separators.
  ModeScope stampChars(state, {.AllowedChars = StampChars});
  ShowStatus(state, "Enter new date [mm/dd/yy]");
  date = ReadField(state, 8, FieldColumn, "MM/DD/YY");
  if (date.starts_with('M')) return false;  // the mask was left as it stood
  if (!ValidStampDate(date)) {
    ShowMessage(state, "Invalid date format", 2);
    return false;
  }
  ShowStatus(state, "Enter new time [hh:mm]");
  time = ReadField(state, 5, FieldColumn, "HH:MM");
  if (time.starts_with('H')) return false;
  if (!ValidStampTime(time)) {
    ShowMessage(state, "Invalid time format", 2);
    return false;
  }
  return true;
}

}  // namespace

bool ValidStampDate(std::string_view date) {
  // The size test has to stand first: it stops the evaluation before a short text is indexed at 2
  // or 5, and it covers the positions read below.
  if (date.size() != 8 || date[2] != '/' || date[5] != '/') return false;
  if (!DigitsAt(date, {0, 1, 3, 4, 6, 7})) return false;
  // Every two-digit year is one a DOS date holds (80..99 and 00..79 for 2000..2079).
  const int month = GroupAt(date, 0), day = GroupAt(date, 3);
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

bool ValidStampTime(std::string_view time) {
  if (time.size() != 5 || time[2] != ':') return false;
  if (!DigitsAt(time, {0, 1, 3, 4})) return false;
  return GroupAt(time, 0) <= 23 && GroupAt(time, 3) <= 59;
}

void Stamp(ProgramState& state) {
  Console& console = state.Console;
  ShowStatus(state, "Source Drive");
  AskDriveLetter(state);
  PickSourceDirectories(state, true);
  AskFileSpecification(state);

  ShowStatus(state, "Exclude files with: ");
  state.Command.ExclusionText = ReadOptionalField(state, 8, FieldColumn);

  std::string date, time;
  if (!AskDateAndTime(state, date, time)) return;
  const std::string stampTime = time + ":00";

  EnumerateFiles(state);
  int progressRow = FirstProgressRow;
  ClearWorkArea(state);
  for (const FileRow& file : state.Command.FileTable) {
    // A branch's own directories are rows for a transfer to make; their files are stamped.
    if (file.Directory && file.KeptFrom != 0) continue;
    PrintAt(console, SourceRow, SourceColumn, 11, 0, CutPathToFit(file.Name + " ", SourceWidth));
    const std::string path = file.Name + '\0';
    Trapped(state, [&] { return state.Dos.SetFileStamp(path, stampTime, date); });
    const FileResult found = Trapped(state, [&] { return state.Dos.FindFirstEntry(state.Entry, path, 0); });

    // A file gone since the search keeps the stamp the search saw; the shared
    // record would still describe the file before it.
    const std::size_t field = file.Name.size() >= 12 ? file.Name.size() - 12 : 0;
    const std::string name = found == FileResult::Done ? state.Entry.Name : file.Name.substr(field);
    const std::string shownDate = found == FileResult::Done ? state.Entry.DateText : DateText(file);
    const std::string shownTime = found == FileResult::Done ? state.Entry.TimeText : TimeText(file);
    PrintAt(console, progressRow, NameColumn, 0, 2,
            PaddedTo(name, DateColumn - NameColumn) + PaddedTo(shownDate, TimeColumn - DateColumn) +
                shownTime);

    if (++progressRow > LastProgressRow) {
      progressRow = LastProgressRow;
      ScrollRegion(console, FirstProgressRow, 22, LastProgressRow, 73, 1, 1, " ");
    }
  }
  ShowStatus(state, "Any key to continue ...");
  ReadKeyCode(console);
}
