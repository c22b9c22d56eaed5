#pragma once
#include <string>

#include "shell/CommandTable.h"
#include "shell/ProgramState.h"

// The whole run: start-up over the screen as it stands, the main menu and its
// commands, and at Exit (or Esc) the screen, cursor and current drive put back
// as they were. The command tail is the command line as typed.
void RunProgram(ProgramState& state, const CommandTable& commands, const std::string& commandTail);
