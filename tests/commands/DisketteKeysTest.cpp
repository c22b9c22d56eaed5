#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "console/HeadlessConsole.h"
#include "console/KeyCode.h"
#include "fat/ImageDrive.h"
#include "support/CommandRig.h"
#include "support/ImageFixture.h"
#include "support/TransferRig.h"

namespace fs = std::filesystem;

namespace {

constexpr int VolumeIdItem = 9, DriveInfoItem = 8;

// Down to a menu item and into it.
std::vector<KeyCode> MenuItem(int item) {
  std::vector<KeyCode> keys(static_cast<std::size_t>(item - 1), Key::Down);
  keys.push_back(Key::Enter);
  return keys;
}

std::vector<KeyCode> Join(std::initializer_list<std::vector<KeyCode>> parts) {
  std::vector<KeyCode> keys;
  for (const auto& part : parts) keys.insert(keys.end(), part.begin(), part.end());
  return keys;
}

fs::path AddSet(CommandRig& rig, char letter, const std::vector<std::string>& options) {
  const fs::path folder = rig.temp / std::string(1, letter);
  fs::create_directories(folder);
  rig.AddDrivePath(letter, folder / "disk##.img", options);
  return folder;
}

int MemberOf(CommandRig& rig, char letter) { return rig.drives.Find(letter)->MediumNumber(); }

std::string Holds(int n) {
  std::string name = "disk0" + std::to_string(n) + ".img";
  return "Drive A: holds diskette " + std::to_string(n) + " (" + name + ")";
}

}  // namespace

TEST(DisketteKeysTest, AtTheMenuMoveTheSetAndShowTheMemberForTwoSecondsLeavingNoFile) {
  CommandRig rig;
  rig.AddDrive('C');
  const fs::path folder = AddSet(rig, 'A', {"format=720K", "label=BACKUP"});
  // Shift-F12 at diskette 1 stays there; F12 twice reaches 3, which is not
  // there yet and reads as a blank labelled diskette.
  rig.RunKeys(Join({{Key::ShiftF12, Key::F12, Key::F12}, MenuItem(VolumeIdItem), {'A', ' ', Key::Esc}}));

  const std::vector<std::string> shown = rig.StatusTexts();
  const std::vector<std::string> holds{Holds(1), Holds(2), Holds(3)};
  std::vector<std::string> seen;
  for (const std::string& text : shown)
    if (text.rfind("Drive A: holds", 0) == 0) seen.push_back(text);
  EXPECT_EQ(seen, holds);
  for (const std::string& text : holds) EXPECT_NEAR(rig.SecondsShown(text), 2, 0.1) << text;
  EXPECT_EQ(MemberOf(rig, 'A'), 3);
  // The menu came back as it was after every message.
  EXPECT_TRUE(rig.MenuShownAfter());
  const Screen& volumeId = rig.device.atKey.at(rig.device.atKey.size() - 2);
  EXPECT_EQ(HeadlessConsole::Text(volumeId, 7, 23, 36), "Volume Id of drive A: is BACKUP     ");
  // Looking made nothing.
  EXPECT_TRUE(fs::is_empty(folder));
}

TEST(DisketteKeysTest, WorkAtTheDriveLetterPromptTheKeyAfterAMessageAndTheRetryQuestion) {
  CommandRig rig;
  rig.AddDrive('C');
  const fs::path folder = rig.temp / "A";
  fs::create_directories(folder);
  // A read-only set whose diskette 1 is missing: "Disk not ready." until
  // the user moves on to diskette 2, which is there.
  ASSERT_EQ(RunTool("mformat -C -f 720 -v SECOND -i " + ShellQuote((folder / "disk02.img").string()) + " ::").status,
            0);
  ASSERT_EQ(RunTool("mformat -C -f 360 -v THIRD -i " + ShellQuote((folder / "disk03.img").string()) + " ::").status,
            0);
  rig.AddDrivePath('A', folder / "disk##.img", {"readonly"});
  rig.RunKeys(Join({MenuItem(DriveInfoItem),
                    {'A', Key::F12, 'y', Key::F12, ' '},
                    MenuItem(DriveInfoItem),
                    {Key::F12, 'A', 'n', Key::Esc}}));

  const std::vector<std::string> shown = rig.StatusTexts();
  const auto at = [&](const std::string& text) { return std::find(shown.begin(), shown.end(), text) - shown.begin(); };
  const auto notReady = at(WithRetryQuestion("Disk not ready."));
  ASSERT_LT(notReady, static_cast<long>(shown.size()));
  // F12 at the retry question, then the retry reads diskette 2.
  EXPECT_LT(notReady, at(Holds(2)));
  const std::vector<Screen>& screens = rig.device.atKey;
  const std::size_t menuKeys = MenuItem(DriveInfoItem).size();
  // Diskette 2 (720K: 713 clusters) shown; F12 on that screen moved on to 3
  // and the screen came back for the key that ends it.
  const Screen& info = screens.at(menuKeys + 4);
  EXPECT_EQ(std::stoll(ShownText(info, 8, 39, 36)), 713);
  EXPECT_EQ(ShownText(info, 23, 16, 59), "Press any key when ready ...");
  EXPECT_EQ(ShownText(info, 8, 39, 36), ShownText(screens.at(menuKeys + 3), 8, 39, 36));
  EXPECT_LT(at(Holds(2)), at(Holds(3)));
  // F12 at the drive-letter prompt: diskette 4 is missing again.
  EXPECT_EQ(MemberOf(rig, 'A'), 4);
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown[shown.size() - 2], WithRetryQuestion("Disk not ready."));
}

TEST(DisketteKeysTest, DrivesThatCannotChangeThemselvesAreToldOfAndWithoutDisketteDrivesTheKeyBeeps) {
  const struct {
    const char* name;
    bool removable, image;
    const char* message;  // nullptr: a beep
  } cases[] = {
      {"removable host folder", true, false, "Drive A: cannot change diskettes itself: swap them by hand"},
      {"single image", false, true, "Drive A: cannot change diskettes itself: swap them by hand"},
      {"fixed disks only", false, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CommandRig rig;
    rig.AddDrive('C');
    if (c.removable) rig.AddDrive('A', {"removable"});
    if (c.image) {
      const fs::path image = rig.temp / "one.img";
      ASSERT_EQ(RunTool("mformat -C -f 1440 -i " + ShellQuote(image.string()) + " ::").status, 0);
      rig.AddDrivePath('A', image);
    }
    rig.RunKeys({Key::F12, Key::ShiftF12, Key::Esc});
    const std::vector<std::string> shown = rig.StatusTexts();
    const int bells = rig.device.Count(HeadlessConsole::Sound::Bell);
    if (c.message) {
      EXPECT_LE(std::string(c.message).size(), 59u);
      EXPECT_EQ(std::count(shown.begin(), shown.end(), c.message), 2);
      EXPECT_NEAR(rig.SecondsShown(c.message), 2, 0.1);
      EXPECT_EQ(bells, 0);
      EXPECT_EQ(rig.drives.Find('A')->MediumNumber(), 1);
    } else {
      EXPECT_EQ(bells, 2);
    }
    EXPECT_TRUE(rig.MenuShownAfter());
  }
}

TEST(DisketteKeysTest, SeveralSetsAskWhichDriveAndQuitChangesNothing) {
  CommandRig rig;
  rig.AddDrive('C');
  AddSet(rig, 'A', {"format=720K"});
  AddSet(rig, 'B', {"format=360K"});
  rig.RunKeys({Key::F12, 'B', Key::F12, 'Q', Key::F12, 'B', Key::Esc});
  EXPECT_EQ(MemberOf(rig, 'A'), 1);
  EXPECT_EQ(MemberOf(rig, 'B'), 3);
  // The prompt stood in the work area and went again.
  const Screen& asked = rig.device.atKey.at(1);
  EXPECT_EQ(HeadlessConsole::Text(asked, 7, 22, 22), "Valid Drives are:  A B");
  EXPECT_TRUE(rig.MenuShownAfter());
}

TEST(DisketteKeysTest, InAFieldTheKeyWaitsForTheFieldToEnd) {
  CommandRig rig;
  rig.AddDrive('C');
  rig.AddFile('C', "ONE.TXT", "one");
  AddSet(rig, 'A', {"format=720K"});
  // Copy: no list, source C:, then F12 in the file specification; Esc
  // there and at the exclusions, Enter at the target drive back to the menu.
  rig.RunKeys(Join({MenuItem(1), {'n', 'C', Key::F12, Key::Esc, Key::Esc, Key::Enter, Key::Esc}}));

  const std::vector<Screen>& screens = rig.device.atKey;
  // When the field's Esc was asked for, the field still stood.
  const Screen& inField = screens.at(screens.size() - 4);
  EXPECT_EQ(ShownText(inField, 23, 16, 25), "Enter file specification:");
  // The change came after that key ended the field, and once.
  const auto& reads = rig.device.keyReadAt;
  const double fieldEnded = reads.at(reads.size() - 4);
  double changedAt = -1;
  for (const auto& entry : rig.device.statusShown)
    if (entry.text == Holds(2)) changedAt = entry.at;
  EXPECT_GE(changedAt, fieldEnded);
  const std::vector<std::string> shown = rig.StatusTexts();
  EXPECT_EQ(std::count(shown.begin(), shown.end(), Holds(2)), 1);
  EXPECT_EQ(MemberOf(rig, 'A'), 2);
  EXPECT_TRUE(rig.MenuShownAfter());
}
