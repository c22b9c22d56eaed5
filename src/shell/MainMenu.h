#pragma once
#include <string>

#include "shell/MenuTable.h"
#include "shell/ProgramState.h"

// The whole run: start-up over the screen as it stands, the main menu and its
// commands as the table gives them, and at Exit (or Esc) the screen, cursor and current drive put back
// as they were. The command tail is the command line as typed.
void RunProgram(ProgramState& state, const MenuTable& menu, const std::string& commandTail);
