/*
 * Drives EditField with scripted keys and checks the edited string, the number returned for the
 * key that ended it, the cursor and the beeps. Edit queues the keys on the fixture's device and
 * passes the field by reference, so the string changes in place while its length stays the same.
 * The device's last screen tells where the cursor stood when the last key was read. Sounds and
 * unread keys outlive a call, so loops that count beeps clear the sounds first.
 */
#include "console/FieldEditor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/HeadlessConsole.h"

namespace {

const std::string UsualChars =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890. !@#$%^&*()_:\\";

constexpr int Row = 10, Column = 20;

class FieldEditorTest : public ::testing::Test {
 protected:
  // Edits the field with the keys; the last key should end the editing.
  int Edit(std::string& field, std::vector<KeyCode> keys, int selector = 8,
           const std::string& allowed = UsualChars, int attribute = 7) {
    device.PushKeys(keys);
    return EditField(console, allowed, field, Row, Column, attribute, selector);
  }
  // The cursor position in the field when the last key was read.
  int LastPosition() const { return device.LastScreen().cursorCol - Column + 1; }
  int Beeps() const { return device.Count(HeadlessConsole::Sound::Bell); }
  std::string Shown(int length) const { return HeadlessConsole::Text(console.screen, Row, Column, length); }

  HeadlessConsole device;
  Console console{device};
};

TEST_F(FieldEditorTest, EditingKeys) {
  using namespace Key;
  struct Case {
    const char* name;
    std::string field;
    std::vector<KeyCode> keys;  // Enter is added to end the editing
    std::string result;
    // Positions count from 1; the field's length plus one means the cursor is past the last cell,
    // as 9 in a field of eight.
    int position, beeps;
  };
  // Trailing blanks count as free room: insert shifts the rest right and beeps when the last cell
  // is taken, rather than pushing a character out. End goes one past the last non-blank, so "AB  C
  // " gives position 6. Ctrl-Backspace blanks from the start through the cursor cell and leaves
  // the cursor, while Ctrl-End blanks from the cursor on; at position 3 of ABCDEFGH they give "
  // DEFGH" and "AB      ".
  const Case cases[] = {
      {"end on blanks then type", "        ", {End, 'A'}, "A       ", 2, 0},
      {"overtype", "ABC     ", {'x', 'y'}, "xyC     ", 3, 0},
      {"insert", "ABC     ", {Right, Ins, 'X'}, "AXBC    ", 3, 0},
      {"insert into a full field beeps", "ABCDEFGH", {Ins, 'X'}, "ABCDEFGH", 1, 1},
      {"insert at the last position", "ABCDEFG ", {End, Ins, 'X'}, "ABCDEFGX", 9, 0},
      {"insert toggles back to overtype", "ABC     ", {Ins, Ins, 'X'}, "XBC     ", 2, 0},
      {"typing past the field beeps", "ABCDEFGH", {End, 'Z'}, "ABCDEFGH", 9, 1},
      {"right past the field beeps", "ABCDEFGH", {End, Right}, "ABCDEFGH", 9, 1},
      {"del past the field does nothing", "ABCDEFGH", {End, Del}, "ABCDEFGH", 9, 0},
      {"backspace past the field", "ABCDEFGH", {End, Backspace}, "ABCDEFG ", 8, 0},
      {"backspace at the start does nothing", "ABC     ", {Backspace}, "ABC     ", 1, 0},
      {"backspace mid", "ABCD    ", {Right, Right, Backspace}, "ACD     ", 2, 0},
      {"del", "ABC     ", {Del}, "BC      ", 1, 0},
      {"ctrl-backspace past the field", "ABCDEFGH", {End, CtrlBackspace}, "        ", 9, 0},
      {"ctrl-backspace at 3", "ABCDEFGH", {Right, Right, CtrlBackspace}, "   DEFGH", 3, 0},
      {"ctrl-end at 3", "ABCDEFGH", {Right, Right, CtrlEnd}, "AB      ", 3, 0},
      {"ctrl-end past the field", "ABCDEFGH", {End, CtrlEnd}, "ABCDEFGH", 9, 0},
      {"ctrl-home", "ABCDEFGH", {End, CtrlHome}, "        ", 1, 0},
      {"end after inner blanks", "AB  C   ", {End}, "AB  C   ", 6, 0},
      {"home", "ABC     ", {Right, Right, Home}, "ABC     ", 1, 0},
      {"left at the start beeps", "ABC     ", {Left, Right, Left}, "ABC     ", 1, 1},
      {"question mark and hyphen beep", "ABC     ", {'?', '-', '~'}, "ABC     ", 1, 3},
      {"control and high codes beep", "ABC     ", {2, 200, F1, -1}, "ABC     ", 1, 4},
      {"one-cell field", "Q", {'z', 'y'}, "z", 2, 1},
  };
  for (const Case& c : cases) {
    device.sounds.clear();
    std::string field = c.field;
    std::vector<KeyCode> keys = c.keys;
    keys.push_back(Key::Enter);
    EXPECT_EQ(Edit(field, keys), 1) << c.name;
    EXPECT_EQ(field, c.result) << c.name;
    EXPECT_EQ(Shown(static_cast<int>(field.size())), c.result) << c.name;
    EXPECT_EQ(LastPosition(), c.position) << c.name;
    EXPECT_EQ(Beeps(), c.beeps) << c.name;
  }
}

TEST_F(FieldEditorTest, AllowedCharactersAreTheCallersChoice) {
  std::string field = "        ";
  EXPECT_EQ(Edit(field, {'1', 'a', '/', ' ', ':', Key::Enter}, 8, "0123456789:/"), 1);
  EXPECT_EQ(field, "1/:     ");
  EXPECT_EQ(Beeps(), 2);
}

TEST_F(FieldEditorTest, ExitKeysFollowTheSelector) {
  struct Case { int selector; KeyCode key; int result; int beepsBefore; };
  // The result is the key's index in ExitKeyTable. Selector 0 activates the whole table, and -5
  // lets its last key through as well. In the cases from 3 up a key works if its index is at most
  // the selector: Ctrl-G, index 9, beeps with 8 and ends the edit with 9. With selector 2,
  // Ctrl-Enter still beeps.
  const Case cases[] = {
      {8, Key::F1, 1, 1},           // F1 is not active: beeps, then Enter ends
      {0, Key::F1, 11, 0},
      {-5, Key::AltF(10), 50, 0},
      {1, Key::Tab, 1, 1},
      {2, Key::CtrlEnter, 1, 1},
      {2, Key::Esc, 0, 0},
      {3, Key::Tab, 3, 0},
      {3, Key::ShiftTab, 1, 1},
      {8, Key::PgDn, 8, 0},
      {8, Key::CtrlG, 1, 1},
      {9, Key::CtrlG, 9, 0},
      {9, Key::CtrlA, 1, 1},
      {10, Key::CtrlA, 10, 0},
      {49, Key::AltF(10), 1, 1},
      {50, Key::AltF(10), 50, 0},
      {60, Key::AltF(10), 50, 0},
  };
  for (const Case& c : cases) {
    device.sounds.clear();
    std::string field = "AB  ";
    // The Enter is there for keys that are not active, which would otherwise leave the editor
    // waiting; an active key leaves it unread.
    const int result = Edit(field, {c.key, Key::Enter}, c.selector);
    EXPECT_EQ(result, c.result) << c.selector << " " << c.key;
    EXPECT_EQ(Beeps(), c.beepsBefore) << c.selector << " " << c.key;
    while (device.KeysLeft() > 0) Edit(field, {});  // drop the unused Enter
  }
}

TEST_F(FieldEditorTest, EveryExitKeyGivesItsIndex) {
  // Eleven keys take indexes 0 to 10, then four runs of ten fill 11 to 50: the run from -59 starts
  // at 11, and the last key, -104 - 9 = -113, has index 50.
  std::vector<KeyCode> expected = {27, 13, 10, 9, -15, -72, -80, -73, -81, 7, 1};
  for (int first : {-59, -84, -94, -104}) {
    for (int n = 0; n < 10; ++n) expected.push_back(static_cast<KeyCode>(first - n));
  }
  ASSERT_EQ(expected.size(), ExitKeyTable.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    std::string field = "x";
    EXPECT_EQ(Edit(field, {expected[i]}, 0), static_cast<int>(i)) << expected[i];
  }
}

// Esc reports 0 but does not restore the field, so a caller that means to cancel must keep its own
// copy.
TEST_F(FieldEditorTest, EscKeepsWhatWasTyped) {
  std::string field = "        ";
  EXPECT_EQ(Edit(field, {'A', 'B', Key::Esc}), 0);
  EXPECT_EQ(field, "AB      ");
}

TEST_F(FieldEditorTest, FieldIsShownInTheExchangedAttribute) {
  struct Case { int attribute, shown; };
  // The high nibble becomes the foreground and the low three bits the background, with bit 3 lost:
  // 0x1E gives 0x61 and 0x9C gives 0x49.
  for (const Case c : {Case{7, 112}, Case{0x1E, 0x61}, Case{0x9C, 0x49}, Case{0x70, 0x07}}) {
    // A screen full of dots in colour 3 reveals a write just outside the field's four cells.
    console.screen.Cells().fill({'.', 3});
    std::string field = "ab  ";
    Edit(field, {'c', Key::Enter}, 8, UsualChars, c.attribute);
    EXPECT_EQ(Shown(6), "cb  ..") << c.attribute;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(console.screen.At(Row, Column + i).attr, c.shown) << c.attribute;
    EXPECT_EQ(console.screen.At(Row, Column + 4).attr, 3);
    EXPECT_EQ(console.screen.At(Row, Column - 1).ch, '.');
  }
}

TEST_F(FieldEditorTest, CursorIsShownWhileEditingAndRestoredAfter) {
  console.screen.cursorRow = 3;
  console.screen.cursorCol = 4;
  console.screen.cursorShape = {0, 7};
  console.screen.cursorVisible = false;

  std::string field = "ABC     ";
  device.PushKeys({Key::Right});
  EXPECT_THROW(EditField(console, UsualChars, field, Row, Column, 7, 8), HeadlessConsole::ScriptRanDry);
  const Screen& waiting = device.LastScreen();
  EXPECT_TRUE(waiting.cursorVisible);
  EXPECT_EQ(waiting.cursorShape, (CursorShape{6, 7}));
  EXPECT_EQ(waiting.cursorRow, Row);
  EXPECT_EQ(waiting.cursorCol, Column + 1);

  device.PushKeys({Key::Ins});
  EXPECT_THROW(EditField(console, UsualChars, field, Row, Column, 7, 8), HeadlessConsole::ScriptRanDry);
  EXPECT_EQ(device.LastScreen().cursorShape, (CursorShape{4, 7}));

  console.screen.cursorRow = 3;
  console.screen.cursorCol = 4;
  console.screen.cursorShape = {0, 7};
  console.screen.cursorVisible = false;
  Edit(field, {Key::Ins, 'X', Key::Tab});
  EXPECT_EQ(console.screen.cursorRow, 3);
  EXPECT_EQ(console.screen.cursorCol, 4);
  EXPECT_EQ(console.screen.cursorShape, (CursorShape{0, 7}));
  EXPECT_FALSE(console.screen.cursorVisible);
}

}  // namespace
