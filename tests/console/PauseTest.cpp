/*
 * Checks timed pauses, the error tone, the bracketed one-key prompt and the list box drawing
 * without a real screen, clock or speaker. The fixture joins a HeadlessConsole to a Console: a
 * test first sets the clock or queues keys on the device, then calls the routine. It then reads
 * the outcome from the cells and cursor of console.screen, and from the device's clock, its
 * recorded sounds and the number of keys left.
 */
#include "console/Pause.h"

#include <gtest/gtest.h>

#include <string>

#include "console/HeadlessConsole.h"
#include "console/ScreenPrimitives.h"

namespace {

using Sound = HeadlessConsole::Sound;
constexpr double Tick = HeadlessConsole::TickSeconds;

class PauseTest : public ::testing::Test {
 protected:
  std::string Text(int row, int column, int length) const {
    return HeadlessConsole::Text(console.screen, row, column, length);
  }
  // The device must stay declared before the console: members are built in declaration order, and
  // the console's initialiser takes the device.
  HeadlessConsole device;
  Console console{device};
};

TEST_F(PauseTest, WaitsTheSecondsOnTheClockAndLeavesKeysWaiting) {
  struct Case { double start; int seconds; };
  for (const Case c : {Case{12 * 3600.0, 5}, Case{1000.03, 1}, Case{0.0, 2}, Case{50000.5, 3},
                       Case{43200.0, 0}}) {
    device.SetTimeOfDay(c.start);
    // This waiting key must neither cut the pause short nor be taken by it. It is read off at the
    // end of each round so that the next one again counts exactly one.
    device.PushKey('x');
    const double before = device.TimeOfDay();
    Pause(console, c.seconds);
    const double waited = device.TimeOfDay() - before;
    // The small allowance absorbs floating-point rounding. From above, the wait may overrun by
    // less than one tick, and a pause of 0 seconds is held to the same bounds.
    EXPECT_GE(waited, c.seconds - 1e-6) << c.start;
    EXPECT_LT(waited, c.seconds + Tick) << c.start;
    EXPECT_EQ(device.KeysLeft(), 1u);
    device.ReadKey(console.screen);
  }
  EXPECT_TRUE(device.sounds.empty());
}

TEST_F(PauseTest, WaitAcrossMidnightLastsItsSeconds) {
  // The three starts put the target past midnight, between seconds, and exactly on midnight (86397
  // + 3 = 86400), which already belongs to the next day.
  for (double start : {86398.0, 86399.5, 86397.0}) {
    device.SetTimeOfDay(start);
    const double before = device.TimeOfDay();
    const int day = device.Now().day;
    Pause(console, 3);
    EXPECT_EQ(device.Now().day, day + 1) << start;
    // The target past midnight was brought into the new day.
    const double waited = device.TimeOfDay() + 86400 - before;
    // The clock restarts at 0 at midnight, so a day is added before subtracting. From 86398 the
    // pause ends near 1 on the new day, and 1 + 86400 - 86398 = 3.
    EXPECT_GE(waited, 3 - 1e-6) << start;
    EXPECT_LT(waited, 3 + Tick) << start;
  }
}

TEST_F(PauseTest, ErrorToneIsThreeTicksOfThreeTones) {
  ErrorTone(console);
  ASSERT_EQ(device.sounds.size(), 3u);
  const int hz[] = {1000, 1500, 600};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(device.sounds[i].kind, Sound::Tone);
    EXPECT_EQ(device.sounds[i].hz, hz[i]);
    EXPECT_EQ(device.sounds[i].ticks, 1);
  }
}

TEST_F(PauseTest, AskKeyInBracketsRefusesKeysOutsidePrintableAscii) {
  const std::string prompt = "Please select drive letter or [Q]uit> ";
  // The first seven keys are refused and only 'a' is taken. Space (32) and 127 lie just outside
  // the accepted range on either side.
  device.PushKeys({Key::Enter, Key::Esc, Key::Space, Key::Up, Key::F1, 127, 200, 'a'});
  int refusals = 0;
  const std::string answer = AskKeyInBrackets(console, 9, 22, 4, 2, prompt);
  EXPECT_EQ(answer, "a");
  ASSERT_EQ(device.sounds.size(), 7u * 3);
  // A refusal sounds three tones, of which one is 1000 Hz, so counting that pitch counts the
  // refusals: 21 sounds, 7 refusals.
  for (const Sound& s : device.sounds) refusals += s.kind == Sound::Tone && s.hz == 1000;
  EXPECT_EQ(refusals, 7);

  // The prompt is 38 characters long, so a space falls in column 60, the opening bracket in 61 and
  // the answer in 62.
  const int answerColumn = 22 + static_cast<int>(prompt.size()) + 2;
  EXPECT_EQ(Text(9, 22, static_cast<int>(prompt.size()) + 4), prompt + " [a]");
  EXPECT_EQ(console.screen.At(9, 22).attr, 0x24);
  EXPECT_EQ(console.screen.At(9, answerColumn).attr, 0x24);
  EXPECT_FALSE(console.screen.cursorVisible);

  // While waiting, the cursor is a thin line between the brackets.
  const Screen& waiting = device.LastScreen();
  // The call has hidden the cursor again by the time it returns, so the state during the wait can
  // only be read from the screen the device kept.
  EXPECT_TRUE(waiting.cursorVisible);
  EXPECT_EQ(waiting.cursorShape, (CursorShape{7, 7}));
  EXPECT_EQ(waiting.cursorRow, 9);
  EXPECT_EQ(waiting.cursorCol, answerColumn);
}

TEST_F(PauseTest, AskKeyInBracketsShowsThePromptAgainAfterARefusal) {
  device.PushKeys({Key::Enter, '!'});
  // Leftover text at the prompt's place must be overwritten: the five cells of "P [!]" cover all
  // four of "junk".
  WriteDirect(console, "junk", 5, 10, 7);
  const std::string answer = AskKeyInBrackets(console, 5, 10, 15, 1, "P");
  EXPECT_EQ(answer, "!");
  EXPECT_EQ(Text(5, 10, 5), "P [!]");
  EXPECT_EQ(console.screen.At(5, 13).attr, 0x1F);
}

TEST_F(PauseTest, PrintAtLeavesTheCursorAfterTheText) {
  PrintAt(console, 23, 16, 14, 4, "Drive not ready.");
  EXPECT_EQ(Text(23, 16, 16), "Drive not ready.");
  EXPECT_EQ(console.screen.At(23, 16).attr, 0x4E);
  EXPECT_EQ(console.screen.cursorRow, 23);
  // The text has 16 characters, so from column 16 the cursor comes to rest at 16 + 16 = 32, just
  // behind the full stop.
  EXPECT_EQ(console.screen.cursorCol, 32);
}

TEST_F(PauseTest, ListBoxStyles) {
  console.screen.Cells().fill({'.', 0});
  DrawListBox(console, 6, 21, 17, 74, 1, 15, 1);
  // The box covers columns 21 to 74, frame included, which leaves 52 cells between the sides.
  // Reading 56 cells from column 20 adds one dot on each side, so a write past the edge shows.
  EXPECT_EQ(Text(6, 20, 56), "." "\xC9" + std::string(52, '\xCD') + "\xBB" ".");
  for (int row = 7; row <= 16; ++row) EXPECT_EQ(Text(row, 21, 54), "\xBA" + std::string(52, ' ') + "\xBA");
  EXPECT_EQ(Text(17, 21, 54), "\xC8" + std::string(52, '\xCD') + "\xBC");
  EXPECT_EQ(console.screen.At(12, 50).attr, 0x1F);
  EXPECT_EQ(Text(18, 21, 1), ".");

  console.screen.Cells().fill({'.', 0});
  DrawListBox(console, 6, 21, 17, 74, 0, 0, 7);
  // Style 0 draws no lines but still paints the frame cells, so all 54 columns turn blank on every
  // row from 6 to 17.
  for (int row = 6; row <= 17; ++row) EXPECT_EQ(Text(row, 20, 56), "." + std::string(54, ' ') + ".");
  EXPECT_EQ(console.screen.At(6, 21).attr, 0x70);
  EXPECT_EQ(Text(5, 21, 1), ".");
}

TEST_F(PauseTest, DividerJoinsTheFrame) {
  DrawListBox(console, 6, 21, 17, 74, 1, 15, 1);
  DrawListDivider(console, 6, 72, 17, 1, 15, 1);
  // The divider replaces the frame's own characters where it meets the top and bottom lines, 203
  // above and 202 below, while its neighbour in column 71 keeps the plain 205.
  EXPECT_EQ(console.screen.At(6, 72), (Cell{203, 0x1F}));
  EXPECT_EQ(console.screen.At(17, 72), (Cell{202, 0x1F}));
  for (int row = 7; row <= 16; ++row) EXPECT_EQ(console.screen.At(row, 72).ch, 186);
  EXPECT_EQ(console.screen.At(6, 71).ch, 205);

  const Screen before = console.screen;
  // With style 0 the divider must leave all cells alone, unlike the box, which paints blanks in
  // that style.
  DrawListDivider(console, 6, 40, 17, 0, 15, 1);
  EXPECT_EQ(console.screen.Cells(), before.Cells());
}

}  // namespace
