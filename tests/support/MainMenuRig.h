#pragma once
#include "shell/MenuTable.h"

// The program's main menu with every command empty: each item but Exit goes
// straight back to the menu.
MenuTable MenuWithoutCommands();
