/*
 * Drives BarMenu with scripted keys and checks its return value, its beeps and the colours it
 * leaves on the screen. Run queues the keys on the fixture's headless device and opens the menu
 * with its box corner at row 6, column 7, so item n lies in row 6 + n and its text begins in
 * column 8. The device's last screen shows the menu as it waited, while console.screen shows what
 * it left behind.
 */
#include "console/BarMenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/HeadlessConsole.h"

namespace {

const std::vector<std::string> MainMenu = {
    " Copy       ", " Move       ", " Dir List   ", " Dir Tree   ", " Stamp      ",
    " Locate     ", " View File  ", " Drive Info ", " Volume ID  ", " Exit       "};

class BarMenuTest : public ::testing::Test {
 protected:
  int Run(const std::vector<std::string>& items, std::vector<KeyCode> keys, int firstLetter = 119,
          int bar = 5) {
    device.PushKeys(keys);
    return BarMenu(console, static_cast<int>(items.size()), items, 6, 7, 112, firstLetter, bar);
  }
  int Beeps() const { return device.Count(HeadlessConsole::Sound::Bell); }
  // Attribute of the item's cells on the screen as the menu showed it while waiting.
  std::uint8_t ShownAttr(const Screen& screen, int item, int offset = 1) const {
    return screen.At(6 + item, 8 + offset).attr;
  }

  HeadlessConsole device;
  Console console{device};
};

TEST_F(BarMenuTest, DrawsTheMainMenuBoxAndBar) {
  EXPECT_EQ(Run(MainMenu, {Key::Esc}), 0);
  const Screen& s = console.screen;
  EXPECT_EQ(HeadlessConsole::Text(s, 6, 7, 14), "\xDA" + std::string(12, '\xC4') + "\xBF");
  EXPECT_EQ(HeadlessConsole::Text(s, 7, 7, 14), "\xB3 Copy       \xB3");
  EXPECT_EQ(HeadlessConsole::Text(s, 16, 7, 14), "\xB3 Exit       \xB3");
  EXPECT_EQ(HeadlessConsole::Text(s, 17, 7, 14), "\xC0" + std::string(12, '\xC4') + "\xD9");
  EXPECT_EQ(s.At(6, 7).attr, 112);
  EXPECT_EQ(s.At(17, 20).attr, 112);
  EXPECT_EQ(s.At(7, 8).attr, 119);  // first letter
  EXPECT_EQ(s.At(7, 9).attr, 112);
  // Row 18 and column 21 are the first past the box, which covers rows 6 to 17 for ten items and
  // columns 7 to 20 for twelve characters; nothing may be drawn there.
  EXPECT_EQ(s.At(18, 7).ch, ' ');
  EXPECT_EQ(s.At(6, 21).ch, ' ');

  // While waiting, the bar (black on magenta) lies on the first item.
  const Screen& waiting = device.LastScreen();
  for (int offset = 0; offset < 12; ++offset) EXPECT_EQ(ShownAttr(waiting, 1, offset), 80);
  EXPECT_EQ(ShownAttr(waiting, 2), 112);
  // After Esc no item is highlighted.
  EXPECT_EQ(ShownAttr(s, 1, 0), 119);
  EXPECT_EQ(ShownAttr(s, 1), 112);
}

TEST_F(BarMenuTest, MovesResultsAndBeeps) {
  struct Case { const char* name; std::vector<KeyCode> keys; int result, beeps; };
  // Every main menu item starts with a blank, so 'C' and 'm' match nothing and beep, while Space
  // matches. Its search starts at the top, not at the bar: Down then Space gives 1, not 2 or 3.
  const Case cases[] = {
      {"enter", {Key::Enter}, 1, 0},
      {"down", {Key::Down, Key::Down, Key::Enter}, 3, 0},
      {"up wraps to last", {Key::Up, Key::Enter}, 10, 0},
      {"down wraps to first", {Key::End, Key::Down, Key::Enter}, 1, 0},
      {"home on first beeps", {Key::Home, Key::Enter}, 1, 1},
      {"home", {Key::Down, Key::Down, Key::Home, Key::Enter}, 1, 0},
      {"end", {Key::End, Key::Enter}, 10, 0},
      {"end on last beeps", {Key::End, Key::End, Key::Enter}, 10, 1},
      {"esc", {Key::Down, Key::Esc}, 0, 0},
      {"left", {Key::Down, Key::Left}, -1, 0},
      {"right", {Key::Right}, -2, 0},
      {"space chooses the first blank-led item", {Key::Down, Key::Space}, 1, 0},
      {"letters only beep", {'C', 'm', Key::Down, Key::Enter}, 2, 2},
      {"unknown keys beep", {Key::F1, Key::PgDn, Key::Tab, Key::Enter}, 1, 3},
  };
  for (const Case& c : cases) {
    device.sounds.clear();
    EXPECT_EQ(Run(MainMenu, c.keys), c.result) << c.name;
    EXPECT_EQ(Beeps(), c.beeps) << c.name;
    EXPECT_EQ(device.KeysLeft(), 0u) << c.name;
  }
}

TEST_F(BarMenuTest, ChosenItemStaysHighlightedAndOthersDoNot) {
  EXPECT_EQ(Run(MainMenu, {Key::Down, Key::Down, Key::Enter}), 3);
  EXPECT_EQ(ShownAttr(console.screen, 3), 80);
  EXPECT_EQ(ShownAttr(console.screen, 3, 0), 80);
  EXPECT_EQ(ShownAttr(console.screen, 1), 112);
  EXPECT_EQ(ShownAttr(console.screen, 2), 112);
  EXPECT_EQ(Run(MainMenu, {Key::Down, Key::Left}), -1);
  // Left takes the bar off the item again, as Esc does, whereas Enter leaves it.
  EXPECT_EQ(ShownAttr(console.screen, 2), 112);
}

TEST_F(BarMenuTest, FirstLetterChoosesTheFirstMatchingItem) {
  const std::vector<std::string> items = {"Alpha", "beta", "apple", "!bang", "B"};
  struct Case { KeyCode key; int result; };
  // Key and first letter are compared with bit 32 set, so 'A' (65) becomes 'a' (97) and Ctrl-A (1)
  // becomes '!' (33). The bar is on item 3 when the key comes, yet 'a' gives 1, the first match
  // from the top.
  for (const Case c : {Case{'a', 1}, Case{'A', 1}, Case{'b', 2}, Case{'B', 2}, Case{'!', 4},
                       Case{Key::CtrlA, 4}}) {
    device.sounds.clear();
    EXPECT_EQ(Run(items, {Key::Down, Key::Down, c.key}), c.result) << c.key;
    EXPECT_EQ(Beeps(), 0);
  }
  // The one-character item is its first letter alone.
  EXPECT_EQ(console.screen.At(11, 8), (Cell{'B', 119}));
  EXPECT_EQ(console.screen.At(11, 9).ch, ' ');
}

TEST_F(BarMenuTest, KeysWithoutACharacterAreNoFirstLetters) {
  // Each key's low byte, OR 32, is an item's first letter: z, a, s.
  const std::vector<std::string> items = {"zulu", "alpha", "sierra"};
  // -159 and -141 have the low bytes 97 ('a') and 115 ('s'), so a match on the low byte alone
  // would end the menu here.
  constexpr KeyCode AltEnd = -159, CtrlUp = -141;
  EXPECT_EQ(Run(items, {Key::F12, AltEnd, CtrlUp, Key::Down, Key::Enter}), 2);
  EXPECT_EQ(Beeps(), 3);
}

TEST_F(BarMenuTest, FirstLetterChoiceIsOffForLongListsEmptyItemsOrAttributeZero) {
  std::vector<std::string> many(26, "item");
  std::vector<std::string> withEmpty = {"item", "", "other"};
  std::vector<std::string> plain = {"item", "other"};
  struct Case { const char* name; std::vector<std::string> items; int firstLetter; };
  const Case cases[] = {{"26 items", many, 119}, {"empty item", withEmpty, 119}, {"attribute 0", plain, 0}};
  for (const Case& c : cases) {
    device.sounds.clear();
    EXPECT_EQ(Run(c.items, {'i', 'o', Key::CtrlA, Key::Enter}, c.firstLetter), 1) << c.name;
    EXPECT_EQ(Beeps(), 3) << c.name;
    EXPECT_EQ(console.screen.At(7, 8).attr, 80) << c.name;  // the bar is on item 1
    EXPECT_EQ(console.screen.At(8, 8).attr, 112) << c.name;  // no first-letter colour
  }
  // 25 is the longest list that still has first-letter choice; 'i' goes from item 2 back to item
  // 1.
  std::vector<std::string> twentyFive(25, "item");
  EXPECT_EQ(Run(twentyFive, {Key::Down, 'i'}), 1);
}

TEST_F(BarMenuTest, BarWithABackgroundIsUsedAsGiven) {
  struct Case { int bar, shown; };
  // A bar value without a background nibble has its low three bits moved into the background: 5
  // gives 0x50, and 0x0F gives 0x70 because bit 3 is dropped. Values with a high nibble, even just
  // 0x80, are used unchanged.
  for (const Case c : {Case{5, 0x50}, Case{0x0F, 0x70}, Case{0x1E, 0x1E}, Case{0x80, 0x80}}) {
    EXPECT_EQ(Run(MainMenu, {Key::Enter}, 119, c.bar), 1);
    EXPECT_EQ(ShownAttr(console.screen, 1), c.shown) << c.bar;
  }
}

}  // namespace
