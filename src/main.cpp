// Command line to a running program.
#include <iostream>
#include <optional>
#include <string>

#include "MainMenuTable.h"
#include "console/Console.h"
#include "console/TerminalConsole.h"
#include "drive/DeviceError.h"
#include "drive/StartupError.h"
#include "dos/DriveMapping.h"
#include "dos/DriveTable.h"
#include "dos/FileServices.h"
#include "drive/StopRequest.h"
#include "shell/CommandLine.h"
#include "shell/MainMenu.h"
#include "shell/ProgramEnd.h"
#include "selection/DisketteKeys.h"
#include "shell/ProgramState.h"

namespace {

// After a stop the interrupted command has not flushed what it wrote.
void FlushEveryDrive(DriveTable& drives) {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    Drive* drive = drives.Find(letter);
    if (drive == nullptr) continue;
    try {
      drive->Flush();
    } catch (const DeviceError& failure) {
      std::cerr << "korvane: drive " << letter << ": " << failure.what() << '\n';
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<CommandLine> commandLine;
  DriveTable drives;
  try {
    commandLine = ParseCommandLine(argc, argv);
    // --help and --version are answered without looking at the drives.
    if (!commandLine->help && !commandLine->version)
      MountDrives(commandLine->drives, commandLine->printer, drives);
  } catch (const StartupError& failure) {
    return ReportStartupError(failure, std::cerr);
  }
  if (commandLine->help) {
    std::cout << HelpText();
    return 0;
  }
  if (commandLine->version) {
    std::cout << "Korvane " << ProgramVersion() << '\n';
    return 0;
  }
  Dos dos(drives);

  int stopSignal = 0;
  try {
    const int status = RunToTheEnd(
        [&] {
          // On every way out the destructors close the error log and the
          // files being written (an unfinished one goes), then give the
          // terminal back.
          TerminalConsole terminal;
          Console console(terminal);
          ProgramState state(console, dos);
          state.DosLimits = commandLine->dosLimits;
          state.Catalogues = commandLine->catalogue;
          state.Verify = commandLine->verify;
          const MenuTable menu = MainMenuTable();
          const DisketteKeysInstalled disketteKeys(state);
          RunProgram(state, menu, commandLine->tail);
        },
        [&] { FlushEveryDrive(drives); }, std::cerr);
    if (status != 0) return status;
  } catch (const StopRequested& stop) {
    stopSignal = stop.signal;
  }
  // A signal during the way out after Exit counts as well.
  if (stopSignal == 0) stopSignal = StopSignal();
  if (stopSignal != 0) {
    FlushEveryDrive(drives);
    return 128 + stopSignal;
  }
  return 0;
}
