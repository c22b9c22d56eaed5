/*
 * Puts the drive prompt on the screen and turns the keys pressed into drive letters for the
 * command. One path checks the answer against letters the caller passes and returns it; the other
 * fills ValidDriveList first, checks against that, and leaves its result in the command's state or
 * throws CommandAbandoned. Asking and touching a drive are separate steps, so the readiness check
 * relies on CurrentDrive being set beforehand.
 */
#include "selection/DriveLetterPrompt.h"

#include <algorithm>

#include "drive/DosName.h"
#include "console/Pause.h"
#include "shell/CommandAbandoned.h"
#include "shell/ErrorTrap.h"
#include "shell/ProgramState.h"
#include "shell/StatusLine.h"
#include "drives/DriveServices.h"

namespace {

constexpr int PromptRow = 9, PromptColumn = 22, PromptForeground = 4, PromptBackground = 2;
constexpr const char* Prompt = "Please select drive letter or [Q]uit> ";

bool IsValidLetter(const ProgramState& state, const std::string& key) {
  return std::find(state.Command.ValidDriveList.begin(), state.Command.ValidDriveList.end(), key) !=
         state.Command.ValidDriveList.end();
}

// Upper-casing lets a typed "c" match the listed "C" and "q" count as Q.
std::string AskKey(ProgramState& state) {
  return UpperAscii(AskKeyInBrackets(state.Console, PromptRow, PromptColumn, PromptForeground,
                                    PromptBackground, Prompt));
}

void ShowValidDrives(Console& console, const std::string& letters) {
  PrintAt(console, 7, 22, 15, 2, "Valid Drives are: ");
  // Letters stand two columns apart: the third is printed at 41 + 2 * 2 = 45.
  for (std::size_t i = 0; i < letters.size(); ++i)
    PrintAt(console, 7, 41 + 2 * static_cast<int>(i), 0, 2, std::string(1, letters[i]));
}

}  // namespace

char AskOneOfDrives(ProgramState& state, const std::string& letters) {
  ShowValidDrives(state.Console, letters);
  const std::string key = AskKey(state);
  // The size test comes first, so key[0] is read only from a one-character answer. Q quits even
  // where a drive Q is among the letters.
  if (key.size() != 1 || key == "Q" || letters.find(key[0]) == std::string::npos) return 0;
  return key[0];
}

// The prompt only reads keys and the list of drives; the trap stays armed as
// the command left it, so nothing here can end the program.
void AskDriveLetter(ProgramState& state) {
  Console& console = state.Console;
  std::string validDrives;
  ValidDrives(state.Dos, validDrives);
  state.Command.ValidDriveList.fill({});
  // ValidDriveList has a fixed size, so letters beyond it are neither stored nor shown.
  const int validCount = std::min<int>(static_cast<int>(validDrives.size()),
                                       static_cast<int>(state.Command.ValidDriveList.size()));
  for (int i = 0; i < validCount; ++i) state.Command.ValidDriveList[i] = std::string(1, validDrives[i]);

  ShowValidDrives(console, validDrives.substr(0, static_cast<std::size_t>(validCount)));

  if (!state.Command.SubstitutionMode) {
    const std::string key = AskKey(state);
    // CurrentDrive takes the bare letter, DriveList the letter with its colon.
    state.Command.CurrentDrive = key;
    if (key == "Q" || !IsValidLetter(state, key)) throw CommandAbandoned{};
    state.Command.DriveList.assign(1, key + ":");
    return;
  }

  state.Command.DriveList.clear();
  bool drivePicked = false;
  int accepted = 0;
  int echoColumn = 33;
  // At most validCount answers are taken, a repeated letter counting again.
  while (accepted < validCount) {
    const std::string key = AskKey(state);
    if (key == "Q") {
      // Q ends the list once a drive is picked; before that it abandons the command.
      if (!drivePicked) throw CommandAbandoned{};
      break;
    }
    if (!IsValidLetter(state, key)) throw CommandAbandoned{};
    drivePicked = true;
    // The first letter is echoed at column 35, the next at 37.
    echoColumn += 2;
    PrintAt(console, StatusRow, echoColumn, 14, 4, key);
    state.Command.DriveList.push_back(key + ":");
    ++accepted;
  }
}

void CheckDriveReady(ProgramState& state) {
  ArmQuietErrorTrap(state);
  // The figures are not wanted: asking for them makes the drive show whether it is ready.
  int sectorsPerCluster = 0, freeClusters = 0, bytesPerSector = 0;
  Trapped(state, [&] {
    state.Dos.FreeSpaceFigures(state.Command.CurrentDrive + ":\\", sectorsPerCluster, freeClusters,
                               bytesPerSector);
  });
}
