// Random key presses through the menu and the field editor: they must neither
// crash nor hang, and their invariants hold after every call.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "console/BarMenu.h"
#include "console/FieldEditor.h"
#include "console/HeadlessConsole.h"

namespace {

// A seed gives the same keys on each run with the same standard library, so a failure can be
// replayed. Of the ten values of kind, four pick an editing or arrow key, four a printable
// character, one any code from -130 to 255, and one an entry of ExitKeyTable.
std::vector<KeyCode> RandomKeys(unsigned seed, int count) {
  // Weighted towards the keys the routines know, so that every path is taken.
  const std::vector<KeyCode> known = {
      Key::Ins, Key::Del, Key::Backspace, Key::Left, Key::Right, Key::Home, Key::End,
      Key::CtrlHome, Key::CtrlEnd, Key::CtrlBackspace, Key::Up, Key::Down};
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> kind(0, 9), anyKey(-130, 255), index(0, 1000);
  std::vector<KeyCode> keys;
  for (int i = 0; i < count; ++i) {
    const int k = kind(random);
    if (k < 4) {
      keys.push_back(known[static_cast<std::size_t>(index(random)) % known.size()]);
    } else if (k < 8) {
      // 32 plus a remainder of 0 to 94 stays within 32 to 126, the printable ASCII codes.
      keys.push_back(static_cast<KeyCode>(32 + index(random) % 95));
    } else if (k == 8) {
      keys.push_back(static_cast<KeyCode>(anyKey(random)));
    } else {
      keys.push_back(ExitKeyTable[static_cast<std::size_t>(index(random)) % ExitKeyTable.size()]);
    }
  }
  return keys;
}

TEST(KeyStormTest, FieldEditorKeepsItsWidthAndShowsItsText) {
  HeadlessConsole device;
  Console console(device);
  device.PushKeys(RandomKeys(1989, 20000));
  const std::string allowed = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890. !@#$%^&*()_:\\";
  std::string field = "START   ";
  int calls = 0;
  try {
    // The loop has no end of its own: it runs until the 20000 keys are used up and the device
    // throws ScriptRanDry. The field carries over, so each call starts from what the last one
    // left.
    for (;; ++calls) {
      const int selector = calls % 4 == 0 ? 0 : 8;
      const int result = EditField(console, allowed, field, 5, 73, 7, selector);
      ASSERT_GE(result, 0);
      // Selector 0 allows results 0 to 50, selector 8 only 0 to 8.
      ASSERT_LT(result, selector == 0 ? 51 : 9);
      ASSERT_EQ(field.size(), 8u);
      // Eight cells from column 73 end exactly at column 80, the last of the row.
      ASSERT_EQ(HeadlessConsole::Text(console.screen, 5, 73, 8), field);
      ASSERT_FALSE(console.screen.cursorVisible);
      for (char ch : field) ASSERT_NE(allowed.find(ch), std::string::npos);
    }
  } catch (const HeadlessConsole::ScriptRanDry&) {
  }
  // The last call was broken off by the exception in mid-edit, and even then the width must hold.
  EXPECT_EQ(field.size(), 8u);
  EXPECT_GT(calls, 100);
}

TEST(KeyStormTest, BarMenuAlwaysGivesAValidResult) {
  HeadlessConsole device;
  Console console(device);
  device.PushKeys(RandomKeys(7, 20000));
  const std::vector<std::string> items = {" Copy ", "Move  ", "move2 ", "!bang ", "x"};
  int calls = 0;
  try {
    for (;; ++calls) {
      const int result = BarMenu(console, 5, items, 3, 3, 112, calls % 2 ? 119 : 0, 5);
      ASSERT_GE(result, -2);
      ASSERT_LE(result, 5);
      for (int i = 1; i <= 5; ++i) {
        // Item i stands on row 3 + i, and attribute 80 marks the bar (5 * 16 + 0). A result of 1
        // to 5 must leave the bar on that item alone; a result of 0 or less must leave none.
        const bool barred = console.screen.At(3 + i, 4).attr == 80;
        ASSERT_EQ(barred, i == result) << "item " << i << " result " << result;
      }
    }
  } catch (const HeadlessConsole::ScriptRanDry&) {
  }
  EXPECT_GT(calls, 100);
}

}  // namespace
