// The rigs' runs of the whole program from its main menu, with every command:
// only the suites of the commands and above link this.
#include "support/MainMenuRig.h"

#include <gtest/gtest.h>

#include "MainMenuTable.h"
#include "selection/DisketteKeys.h"
#include "shell/MainMenu.h"
#include "support/CommandRig.h"
#include "support/TransferRig.h"

// The keys must take the program from its start to its exit, menu keys included. A key left over
// at the end fails the test.
void CommandRig::RunKeys(const std::vector<KeyCode>& keys) {
  Mount();
  const MenuTable menu = MainMenuTable();
  // A named object, so that it lives until the run is over.
  const DisketteKeysInstalled disketteKeys(state);
  device.PushKeys(keys);
  RunProgram(state, menu, "NOSOUND");
  EXPECT_EQ(device.KeysLeft(), 0u);
}

void CommandRig::Run(int menuItem, const std::vector<KeyCode>& script) {
  Mount();
  const MenuTable menu = MainMenuTable();
  // Set before the run, from the number of the item to choose.
  menuKeys_ = static_cast<std::size_t>(menuItem);
  const DisketteKeysInstalled disketteKeys(state);
  device.RunFromMenu(state, menu, menuItem, script);
}

void TransferRig::Run(int menuItem, const std::vector<KeyCode>& script) {
  const MenuTable menu = MainMenuTable();
  menuKeys_ = static_cast<std::size_t>(menuItem);
  const DisketteKeysInstalled disketteKeys(state);
  device.RunFromMenu(state, menu, menuItem, script);
}

void TransferRig::RunCommand(const std::function<void(ProgramState&)>& command, const std::vector<KeyCode>& script) {
  MenuTable menu = MainMenuTable();
  // The command goes into the first row of this local table, and the run then picks item 1, so any
  // function can be tested as if the menu had started it.
  menu[0].command = command;
  menuKeys_ = 1;
  const DisketteKeysInstalled disketteKeys(state);
  device.RunFromMenu(state, menu, 1, script);
}

MenuTable MenuWithoutCommands() {
  MenuTable menu = MainMenuTable();
  // The rows themselves stay, so the items keep their number and order.
  for (MenuRow& row : menu) row.command = nullptr;
  return menu;
}
