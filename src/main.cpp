// Command line to a running program.
#include <exception>
#include <iostream>
#include <string>

#include "MenuCommands.h"
#include "console/Console.h"
#include "console/TerminalConsole.h"
#include "dos/DriveMapping.h"
#include "dos/DriveTable.h"
#include "dos/FileServices.h"
#include "shell/CommandLine.h"
#include "shell/MainMenu.h"
#include "shell/ProgramState.h"

int main(int argc, char** argv) {
  constexpr int BadCommandLine = 2;
  std::string error;
  const auto commandLine = ParseCommandLine(argc, argv, error);
  if (!commandLine) {
    std::cerr << error << '\n';
    return BadCommandLine;
  }
  if (commandLine->help) {
    std::cout << HelpText();
    return 0;
  }
  if (commandLine->version) {
    std::cout << "Korvane v2.01\n";
    return 0;
  }

  DriveTable drives;
  if (!MountDrives(commandLine->drives, commandLine->printer, drives, error)) {
    std::cerr << error << '\n';
    return BadCommandLine;
  }
  Dos dos(drives);

  try {
    // The terminal is given back by the console's destructor on every way out.
    TerminalConsole terminal;
    Console console(terminal);
    ProgramState state(console, dos);
    const CommandTable commands = MenuCommands();
    RunProgram(state, commands, commandLine->tail);
  } catch (const std::exception& failure) {
    std::cerr << "korvane: " << failure.what() << '\n';
    return 1;
  }
  return 0;
}
