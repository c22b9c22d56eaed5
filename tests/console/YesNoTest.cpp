/*
 * Checks the yes or no question and the sweep tone on a scripted console. Keys are queued on the
 * device before the question is asked, and the answer, the keys left, the cells and the recorded
 * sounds are compared afterwards.
 */
#include "console/YesNo.h"

#include <gtest/gtest.h>

#include "console/HeadlessConsole.h"

namespace {

using Sound = HeadlessConsole::Sound;

class YesNoTest : public ::testing::Test {
 protected:
  HeadlessConsole device;
  Console console{device};
};

TEST_F(YesNoTest, OtherKeysAreIgnoredSilently) {
  // The last four keys are near misses: Y and n with 128 added, and the answer codes 89 and 78
  // made negative. A test that dropped the high bit or the sign would accept them.
  const std::vector<KeyCode> noise = {Key::Enter, Key::Esc, Key::Space, '0', '9', Key::Up,
                                      Key::Left, Key::F1, 'x', 'Y' + 128, 'n' + 128, -89, -78};
  struct Case { KeyCode key; int answer; };
  for (const Case c : {Case{'y', 89}, Case{'Y', 89}, Case{'n', 78}, Case{'N', 78}}) {
    device.PushKeys(noise);
    device.PushKey(c.key);
    device.PushKey('n');  // stays waiting for whoever reads next
    const Screen before = console.screen;
    EXPECT_EQ(AskYesNo(console), c.answer) << c.key;
    EXPECT_EQ(device.KeysLeft(), 1u);
    EXPECT_TRUE(device.sounds.empty());
    EXPECT_EQ(console.screen.Cells(), before.Cells());
    // This takes the extra n, which shows that the first call stopped at its answer, and leaves no
    // key over for the next case.
    EXPECT_EQ(AskYesNo(console), 78);
  }
}

TEST_F(YesNoTest, SweepPlaysOnlyFrequenciesAboveEighteenHertz) {
  struct Case { int from, to; bool heard; int playedFrom, playedTo; };
  // The silent end of a sweep is cut off, in either direction: 10 to 20 is played as 19 to 20, and
  // 20 to 10 as 20 to 19. If nothing above 18 is left, no sound is recorded.
  const Case cases[] = {
      {600, 3250, true, 600, 3250},
      {3250, 600, true, 3250, 600},
      {600, 600, true, 600, 600},
      {10, 20, true, 19, 20},
      {20, 10, true, 20, 19},
      {5, 18, false, 0, 0},
      {19, 19, true, 19, 19},
  };
  for (const Case& c : cases) {
    // The device adds to this list, so it is emptied for each case to keep the count at one.
    device.sounds.clear();
    SweepTone(console, c.from, c.to);
    if (!c.heard) {
      EXPECT_TRUE(device.sounds.empty()) << c.from << ".." << c.to;
      continue;
    }
    ASSERT_EQ(device.sounds.size(), 1u) << c.from << ".." << c.to;
    EXPECT_EQ(device.sounds[0].kind, Sound::Sweep);
    EXPECT_EQ(device.sounds[0].hz, c.playedFrom) << c.from << ".." << c.to;
    EXPECT_EQ(device.sounds[0].toHz, c.playedTo) << c.from << ".." << c.to;
  }
}

}  // namespace
