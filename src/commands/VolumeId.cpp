/*
 * Makes the chosen drive the current one, reads its volume label and shows it, or says that there
 * is none, until a key is pressed. The drive must be selected before the read, because the label
 * call is given no drive. The home drive is selected again as soon as the label is in hand.
 */
#include "commands/VolumeId.h"

#include <string>

#include "console/KeyReader.h"
#include "console/ScreenPrimitives.h"
#include "console/Pause.h"
#include "selection/DriveLetterPrompt.h"
#include "shell/ErrorTrap.h"
#include "shell/ModeScope.h"
#include "shell/ProgramState.h"
#include "shell/StatusLine.h"

namespace {

constexpr int LabelLength = 11;
constexpr int ResultRow = 7, ResultColumn = 23;

}  // namespace

void VolumeId(ProgramState& state) {
  Console& console = state.Console;
  ShowStatus(state, "Drive");
  AskDriveLetter(state);

  {
    ModeScope retry(state, {.OfferRetry = true});
    CheckDriveReady(state);
  }

  const std::string drive = state.Command.DriveList[0];
  state.Dos.SelectDrive(drive);
  Pause(console, 1);
  PrintAt(console, 21, 16, 11, 0, drive);

  const std::string blanks(LabelLength, ' ');
  // Starting from eleven blanks lets the comparison below tell a missing label: a read that leaves
  // the text alone, or yields only blanks, counts as no label.
  std::string label = blanks;
  Trapped(state, [&] { return state.Dos.ReadVolumeLabel(label); });

  ClearWorkArea(state);
  state.Dos.SelectDrive(state.HomeDrive);
  if (label == blanks) {
    PrintAt(console, ResultRow, ResultColumn, 15, 2, "Drive " + drive + " has no Volume Id.");
  } else {
    PrintAt(console, ResultRow, ResultColumn, 15, 2, "Volume Id of drive " + drive + " is ");
    // The label field is always eleven cells wide, its blanks included.
    SetColours(console, 11, 1);
    PrintText(console, label.substr(0, LabelLength));
  }

  ShowStatus(state, "Press any key to continue.");
  ReadKeyCode(console);
  state.Dos.SelectDrive(state.HomeDrive);
}
