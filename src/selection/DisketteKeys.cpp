#include "selection/DisketteKeys.h"

#include <string>

#include "console/KeyReader.h"
#include "drive/DeviceError.h"
#include "drive/Drive.h"
#include "selection/DriveLetterPrompt.h"
#include "shell/ProgramState.h"
#include "shell/StatusLine.h"

namespace {

constexpr int ShownSeconds = 2;

std::string DriveName(char letter) { return std::string("Drive ") + letter + ":"; }

void Restore(ProgramState& state, const Screen& before) {
  state.Console.screen = before;
  state.Console.device.Present(state.Console.screen);
}

void Show(ProgramState& state, const std::string& text, const Screen& before) {
  ShowMessage(state, text, ShownSeconds);
  Restore(state, before);
}

}  // namespace

void ChangeDisketteByKey(ProgramState& state, KeyCode key) {
  Console& console = state.Console;
  // Pressed again meanwhile, the key is only a key.
  DisketteKeyScope plain(console, Console::DisketteKeys::Pass);
  DriveTable& drives = state.Dos.Drives();
  std::string sets, byHand;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const Drive* drive = drives.Find(letter);
    if (drive == nullptr) continue;
    if (drive->Changes() == Drive::MediumChange::BySet) sets += letter;
    if (drive->Changes() == Drive::MediumChange::ByHand) byHand += letter;
  }
  const Screen before = console.screen;
  if (sets.empty()) {
    if (byHand.empty()) {
      Beep(console);
      return;
    }
    Show(state, DriveName(byHand[0]) + " cannot change diskettes itself: swap them by hand", before);
    return;
  }
  // Q or a letter not offered chooses none.
  const char letter = sets.size() > 1 ? AskOneOfDrives(state, sets) : sets[0];
  if (letter == 0) {
    Restore(state, before);
    return;
  }
  Drive& drive = *drives.Find(letter);
  const int now = drive.MediumNumber();
  const int wanted = key == Key::ShiftF12 ? now - 1 : now + 1;
  if (wanted >= 1) {
    try {
      // What the command wrote so far belongs on the diskette it went to.
      drive.Flush();
    } catch (const DeviceError&) {
      // It is lost either way; the command's own Flush has said so or will.
    }
    drive.SelectMedium(wanted);
  }
  Show(state,
       DriveName(letter) + " holds diskette " + std::to_string(drive.MediumNumber()) + " (" + drive.MediumName() + ")",
       before);
}

DisketteKeysInstalled::DisketteKeysInstalled(ProgramState& state) : state_(state) {
  state.Console.disketteKeyAction = [&state](KeyCode key) { ChangeDisketteByKey(state, key); };
}

DisketteKeysInstalled::~DisketteKeysInstalled() { state_.Console.disketteKeyAction = nullptr; }
