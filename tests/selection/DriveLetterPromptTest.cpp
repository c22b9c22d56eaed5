/*
 * Checks the prompt that asks for drive letters and the check that a chosen drive is ready. Keys
 * are queued on the rig's device first, then AskDriveLetter or CheckDriveReady runs and consumes
 * them. Accepted letters end up in Command.DriveList, while quitting, an unknown letter or a
 * declined retry throws CommandAbandoned. One letter ends the prompt normally; in SubstitutionMode
 * it goes on until Q or until as many letters are taken as there are drives.
 */
#include "selection/DriveLetterPrompt.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/KeyCode.h"
#include "shell/CommandAbandoned.h"
#include "support/CommandRig.h"
#include "support/SelectionFixtures.h"
#include "support/SelectionRig.h"
#include "support/ShellFakes.h"

namespace {

// Drives A, B and C (ShellRig has A and C).
struct PromptRig : ShellRig {
  PromptRig() { drives.Mount('B', std::make_unique<EmptyDrive>()); }
  std::string StatusLine() const { return ShownText(console.screen, 23, 16, 59); }
};

TEST(DriveLetterPromptTest, ListsTheDrivesAndTakesOneLetterInEitherCase) {
  for (const KeyCode key : {KeyCode{'c'}, KeyCode{'C'}}) {
    PromptRig rig;
    // Refused by the bracket prompt with the tone, the prompt stays.
    rig.device.PushKeys({Key::Enter, Key::Esc, Key::Space, Key::Down, key, 'x'});
    AskDriveLetter(rig.state);
    const Screen& s = rig.console.screen;
    EXPECT_EQ(HeadlessConsole::Text(s, 7, 22, 24), "Valid Drives are:  A B C");
    // The attribute is background * 16 + foreground, here 47. The heading takes 19 columns from
    // 22, so the letters A, B and C stand at 41, 43 and 45.
    EXPECT_EQ(s.At(7, 22).attr, 2 * 16 + 15);
    EXPECT_EQ(s.At(7, 41).attr, 2 * 16 + 0);
    EXPECT_EQ(s.At(7, 45).ch, 'C');
    EXPECT_EQ(ShownText(s, 9, 22, 50),
              std::string("Please select drive letter or [Q]uit>  [") + static_cast<char>(key) + "]");
    EXPECT_EQ(rig.state.Command.CurrentDrive, "C");
    EXPECT_EQ(rig.state.Command.DriveList[0], "C:");
    EXPECT_EQ(rig.state.Command.DriveList.size(), 1u);
    // Enter, Esc, Space and Down give one tone each, and the letter ends the prompt, so the x
    // behind it stays unread.
    EXPECT_EQ(ErrorToneCount(rig.device.sounds), 4);
    EXPECT_EQ(rig.device.KeysLeft(), 1u);
    // The prompt touches no disk; the trap stays armed as the command left it.
    EXPECT_EQ(rig.state.ErrorTrapEntry, TrapEntry::Full);
  }
}

TEST(DriveLetterPromptTest, QuitOrAnyOtherKeyAbandonsSilently) {
  // Unlike Enter or Esc, these keys are taken as an answer: D is not mounted, and the digit and
  // the sign are no drives.
  for (const KeyCode key : {KeyCode{'q'}, KeyCode{'Q'}, KeyCode{'5'}, KeyCode{'D'}, KeyCode{'!'}}) {
    PromptRig rig;
    rig.drives.Mount('Q', std::make_unique<EmptyDrive>());  // Q still quits
    rig.device.PushKey(key);
    EXPECT_THROW(AskDriveLetter(rig.state), CommandAbandoned) << static_cast<char>(key);
    EXPECT_EQ(rig.StatusLine(), "");
    EXPECT_TRUE(rig.state.Command.DriveList.empty());
  }
}

TEST(DriveLetterPromptTest, SeveralDrivesUntilQuitOrAsManyAsExist) {
  struct Case {
    std::vector<KeyCode> keys;
    bool abandons;
    std::vector<std::string> drives;
    std::string echo;
  };
  // Three drives are mounted, so three letters end the prompt even when A is given twice. Q after
  // a letter keeps the list, but Q first, or the unknown X after a good A, abandons the command.
  const std::vector<Case> cases{
      {{'A', 'c', 'A', 'x'}, false, {"A:", "C:", "A:"}, "A C A"},  // ends after the third
      {{'B', 'q', 'x'}, false, {"B:"}, "B"},
      {{'Q'}, true, {}, ""},
      {{'A', 'X'}, true, {}, ""},
  };
  for (const Case& c : cases) {
    PromptRig rig;
    rig.state.Command.SubstitutionMode = true;
    rig.device.PushKeys(c.keys);
    if (c.abandons) {
      EXPECT_THROW(AskDriveLetter(rig.state), CommandAbandoned);
      continue;
    }
    AskDriveLetter(rig.state);
    // The x queued last must still be there, which shows that the prompt stopped by itself.
    EXPECT_EQ(rig.device.KeysLeft(), 1u);
    ASSERT_EQ(rig.state.Command.DriveList.size(), c.drives.size());
    for (std::size_t i = 0; i < c.drives.size(); ++i) EXPECT_EQ(rig.state.Command.DriveList[i], c.drives[i]);
    // Accepted letters on the status line from column 35, every second column.
    EXPECT_EQ(ShownText(rig.console.screen, 23, 35, 40), c.echo);
    EXPECT_EQ(rig.console.screen.At(23, 35).attr, 4 * 16 + 14);
  }
}

TEST(DriveLetterPromptTest, DriveCheckOffersARetryAtTheQuietEntry) {
  struct Case {
    KeyCode answer;
    bool abandons;
  };
  for (const Case c : {Case{'y', false}, Case{'n', true}}) {
    ShellRig rig;
    auto drive = std::make_unique<NotReadyDrive>(1);
    // Taken before the pointer is moved into the rig, which owns the drive from then on.
    NotReadyDrive& notReady = *drive;
    rig.drives.Mount('B', std::move(drive));
    rig.state.Command.CurrentDrive = "B";
    rig.state.OfferRetry = true;
    rig.device.PushKey(c.answer);
    if (c.abandons) {
      EXPECT_THROW(CheckDriveReady(rig.state), CommandAbandoned);
      EXPECT_FALSE(rig.state.OfferRetry);
    } else {
      CheckDriveReady(rig.state);
      // The first question finds the drive not ready, and the y makes the check ask once more.
      EXPECT_EQ(notReady.asked, 2);
    }
    EXPECT_EQ(rig.state.ErrorTrapEntry, TrapEntry::Quiet);
    const auto texts = rig.device.StatusTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "Disk not ready.");  // no error-number line first
    // The message has 15 characters and 14 blanks follow, so the question starts 29 columns after
    // the message does.
    EXPECT_EQ(texts.back(), std::string("Disk not ready.") + std::string(14, ' ') + "Retry? [y/n]");
  }
}

}  // namespace
