/*
 * Runs the program from start-up to exit around one loop: show the menu, run the chosen command,
 * show the menu again. StartUp records the screen, cursor position and home drive in ProgramState,
 * and Exit puts them back. Whatever a command changed is reset by ShowMainMenu rather than by the
 * command, so a command may be abandoned at any point by an exception, which RunCommand absorbs.
 */
#include "shell/MainMenu.h"

#include <algorithm>
#include <array>
#include <utility>

#include "console/BarMenu.h"
#include "console/ScreenPrimitives.h"
#include "console/YesNo.h"
#include "drives/DriveServices.h"
#include "console/Pause.h"
#include "shell/CommandLine.h"
#include "shell/ErrorTrap.h"
#include "shell/StatusLine.h"

namespace {

constexpr int ItemCount = static_cast<int>(std::tuple_size_v<MenuTable>);
// Exit is the last row of MenuTable, so its number moves when rows are added.
constexpr int ExitItem = ItemCount, EscResult = 0;

constexpr int LastKeptRow = 23;  // a cursor below this clears the screen first
// These leave rows 19 and 21 free for the Target and Source lines.
constexpr std::array<int, 4> DividerRows{5, 18, 20, 22};
// A value runs from column 16 to 16 + 59 - 1 = 74, so blanking it stops short of the frame at
// column 75.
constexpr int ValueColumn = 16, ValueWidth = 59;

void ClearWholeScreen(Console& console) {
  WriteDirect(console, std::string(Screen::Rows * Screen::Cols, ' '), 1, 1, console.screen.textAttr);
  GotoRowCol(console, 1, 1);
}

void StartUp(ProgramState& state, const std::string& commandTail) {
  Console& console = state.Console;
  state.StartRow = console.screen.cursorRow;
  state.StartColumn = console.screen.cursorCol;
  // The cursor position is read before this, because clearing moves the cursor to 1,1. The screen
  // is saved after it, so Exit restores the cleared screen in that case.
  if (state.StartRow > LastKeptRow) ClearWholeScreen(console);
  SaveScreen(console, state.SavedScreen);
  state.SoundOn = !AsksNoSound(commandTail);
  QueryCurrentDrive(state.Dos, state.HomeDrive);
  ArmErrorTrap(state);
  HideCursor(console);
  if (state.SoundOn) SweepTone(console, 600, 3250);

  DrawFrame(console, 3, 6, 24, 75, static_cast<int>(DividerRows.size()), DividerRows, 2,
            MakeAttribute(9, 0));
  ClearWorkArea(state);
  PrintAt(console, 4, 7, 14, 6, " Tamblin - Korvane " + ProgramVersion());
  PrintAt(console, StatusRow, 7, 10, 4, " Status:" + std::string(60, ' '));
  PrintAt(console, 19, 8, 15, 0, "Target:");
  PrintAt(console, 21, 8, 11, 0, "Source:");
}

// Everything a command may have left behind is put back before the menu shows.
int ShowMainMenu(ProgramState& state, const MenuTable& menu) {
  Console& console = state.Console;
  // A command may have left the quiet entry armed.
  ArmErrorTrap(state);
  state.Dos.SelectDrive(state.HomeDrive);
  state.ResetCommandState();
  ClearWorkArea(state);
  ClearStatus(state);
  PrintAt(console, 19, ValueColumn, 7, 0, std::string(ValueWidth, ' '));
  PrintAt(console, 21, ValueColumn, 7, 0, std::string(ValueWidth, ' '));
  state.AllowedChars = DefaultAllowedChars;
  state.EmptyAllowed = false;
  state.OfferRetry = false;
  // The menu takes keys at once; the note goes with the first.
  ShowMenuNote(state);
  // The exchange empties MenuNote, so a note appears with one menu only; it has to follow
  // ShowMenuNote.
  const bool note = !std::exchange(state.MenuNote, {}).empty();
  HideCursor(console);
  std::array<std::string, ItemCount> labels;
  std::transform(menu.begin(), menu.end(), labels.begin(), [](const MenuRow& row) { return row.label; });
  return BarMenu(console, ItemCount, labels, 6, 7, MakeAttribute(0, 7), MakeAttribute(7, 7), MakeAttribute(5, 0),
                 [&] {
                   if (note) ClearWorkArea(state);
                 });
}

void RunCommand(ProgramState& state, const std::function<void(ProgramState&)>& command) {
  state.Dos.Drives().BeginCommand();
  try {
    // The error is copied out so that the trap runs after the handler has ended. With
    // retryPossible false it cannot return, and its CommandAbandoned lands in the outer catch, as
    // does one thrown by the command itself. Other exceptions pass through.
    DosError failure{};
    try {
      command(state);
      return;
    } catch (const DeviceError& error) {
      failure = error.error;
    }
    // A failure outside any trapped operation: nothing is left to retry.
    RunErrorTrap(state, failure, false);
  } catch (const CommandAbandoned&) {
  }
}

void Exit(ProgramState& state, const Screen& startScreen) {
  Console& console = state.Console;
  GotoRowCol(console, state.StartRow, state.StartColumn);
  if (state.SoundOn) SweepTone(console, 3250, 600);
  RestoreScreen(console, state.SavedScreen);
  // The cursor's look and the text attribute come from the copy made before StartUp, which hides
  // the cursor.
  console.screen.cursorVisible = startScreen.cursorVisible;
  console.screen.cursorShape = startScreen.cursorShape;
  console.screen.textAttr = startScreen.textAttr;
  state.Dos.SelectDrive(state.HomeDrive);
  console.device.Present(console.screen);
}

}  // namespace

void RunProgram(ProgramState& state, const MenuTable& menu, const std::string& commandTail) {
  // A full copy, taken before StartUp changes anything on the screen.
  const Screen startScreen = state.Console.screen;
  StartUp(state, commandTail);
  for (;;) {
    const int choice = ShowMainMenu(state, menu);
    if (choice == ExitItem || choice == EscResult) break;
    if (choice < 0) {
      AttentionBeep(state);
    } else if (const auto& command = menu[static_cast<std::size_t>(choice - 1)].command) {
      RunCommand(state, command);
    }
  }
  Exit(state, startScreen);
}
