#pragma once
#include <array>
#include <functional>
#include <string>

struct ProgramState;

// One item of the main menu: its text and the command behind it. An empty
// command goes straight back to the main-menu display.
struct MenuRow {
  std::string label;
  std::function<void(ProgramState&)> command;
};

// The main menu's items in menu order; the last, Exit, ends the program and
// its command is never called.
using MenuTable = std::array<MenuRow, 10>;
