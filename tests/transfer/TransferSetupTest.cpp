// The Copy and Move dialogue from the main menu: its order, its refusals and
// what it leaves for the transfer.
#include <gtest/gtest.h>

#include "support/ImageFixture.h"
#include "support/TransferRig.h"

namespace {

namespace fs = std::filesystem;

// Each character stands for one key press, with \r as Enter. Going through unsigned char keeps a
// byte above 127 from turning into a negative key code.
std::vector<KeyCode> Text(const std::string& text) {
  std::vector<KeyCode> keys;
  for (unsigned char c : text) keys.push_back(static_cast<KeyCode>(c));
  return keys;
}

// True when the texts appear in the shown ones in this order (others between).
bool ShownInOrder(const std::vector<std::string>& shown, const std::vector<std::string>& texts) {
  // Index of the first text still waited for. One shown text can satisfy only one entry, so a text
  // listed twice must be shown twice; an empty list is met at once.
  std::size_t next = 0;
  for (const std::string& text : shown) {
    if (next < texts.size() && text == texts[next]) ++next;
  }
  return next == texts.size();
}

}  // namespace

// Each case types a script that the dialogue must refuse or abandon, then checks that the main
// menu is back with no log and nothing on A:.
TEST(TransferSetupTest, EveryRefusalEndsAtTheMainMenuBeforeAnyLogIsMade) {
  const struct {
    const char* name;
    // The whole dialogue as typed. In "nC*.*\r\rc", n declines the list, C*.* with Enter names the
    // files, the bare Enter excludes nothing and c is the target drive.
    std::string keys;
    const char* message;  // nullptr: straight back to the menu
    // How long the message has to stay up, checked to within 0.1 s; unused where message is
    // nullptr.
    double seconds;
  } cases[] = {
      {"empty list name", "y\r", nullptr, 0},
      {"list that does not exist", "yNOPE.LST\r", "Substitution list does not exist.", 2},
      {"Enter at the target drive", "nC*.*\r\r\r", nullptr, 0},
      {"target is the source drive, typed in lower case", "nC*.*\r\rc", "Source and Target drive cannot be the same.", 5},
      {"target is any of the list's source drives", "yL.LST\rCDQ\rd", "Source and Target drive cannot be the same.", 5},
      {"creation of the target directory declined", "nC*.*\r\rANEW\rn", nullptr, 0},
      {"a digit for the target drive", "nC*.*\r\r5\ry", "Unable to create directory.", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new rig for each case, so that a log or file left by one cannot affect the checks of the
    // next.
    TransferRig rig;
    rig.AddHostDrive('H');
    rig.AddHostDrive('C');
    rig.AddHostDrive('D');
    rig.AddImageSet('A', "1.44M");
    rig.AddFile('H', "L.LST", ListText({"X.DAT"}));
    rig.AddFile('C', "X.DAT", "data");
    rig.Run(1, Text(c.keys));

    if (c.message) {
      EXPECT_NEAR(rig.SecondsShown(c.message), c.seconds, 0.1);
    }
    EXPECT_TRUE(rig.MenuShownAfter());
    // Even a run without errors leaves one line in the log, as the next test counts, so an empty
    // log shows the refusal came before the log was begun.
    EXPECT_TRUE(rig.Log().empty());
    EXPECT_TRUE(rig.CreatedOn('A').empty());
  }
}

TEST(TransferSetupTest, AsksInOrderMakesTheTargetDirectoryAndShowsTheEstimateBeforeTheBeep) {
  TransferRig rig;
  rig.AddHostDrive('H');
  rig.AddHostDrive('C');
  rig.AddImageSet('A', "1.44M");
  rig.AddFile('C', "F1.DAT", std::string(600000, 'a'));
  rig.AddFile('C', "F2.DAT", std::string(400000, 'b'));
  Answers answers;
  // Typed in lower case on purpose: the target line and the created paths below must show it as
  // BACKUP.
  answers.directory = "backup";
  answers.create = "y";
  answers.estimate = "y";
  const std::vector<KeyCode> keys = DialogueKeys(answers);
  rig.Run(1, keys);

  EXPECT_TRUE(ShownInOrder(rig.StatusTexts(), {"Use substitution list [y/n]?", "Enter file specification:",
                                                "Exclude files with:", "Target Drive:",
                                                "Target directory (RETURN if Root)",
                                                "Target subdirectory does not exist.  Create one? [y/n]",
                                                "Calculate number of diskettes for copy? [y/n]",
                                                "Ok to begin? [y/n]"}));

  // At "Ok to begin?": the target line and the estimate for 1 000 000 bytes.
  const Screen& atBegin = rig.AtScriptKey(keys.size() - 1);
  // No keys are scripted after the begin answer, so the last script key is the one read at this
  // question. Keys added behind it would make the index point at a later screen.
  EXPECT_EQ(ShownText(atBegin, 23, 16, 59), "Ok to begin? [y/n]");
  EXPECT_EQ(ShownText(atBegin, 19, 16, 59), "A:\\BACKUP");
  EXPECT_EQ(atBegin.At(19, 16).attr, 0x0D);
  EXPECT_EQ(ShownText(atBegin, 8, 25, 49), "Total number of bytes to copy is  1,000,000");
  EXPECT_EQ(atBegin.At(8, 25).attr, 0x2E);
  EXPECT_EQ(ShownText(atBegin, 10, 25, 49), "If you are using");
  EXPECT_EQ(atBegin.At(10, 25).attr, 0x2F);
  // Counts round up: 1,000,000 bytes over 360,000 is 2.8, so 3 diskettes, and over 720,000 is 1.4,
  // so 2.
  EXPECT_EQ(ShownText(atBegin, 11, 30, 44), "360K diskettes, you will need 3");
  EXPECT_EQ(ShownText(atBegin, 12, 30, 44), "720K diskettes, you will need 2");
  EXPECT_EQ(ShownText(atBegin, 13, 30, 44), "1.2 meg diskettes, you will need 1");
  EXPECT_EQ(atBegin.At(13, 30).attr, 0x20);

  // The attention beep sounded with the question shown, before its key was read.
  const auto& sounds = rig.device.sounds;
  // Exactly two tones, so any further sound during the run fails here, before the indexing below.
  ASSERT_EQ(sounds.size(), 2u);
  EXPECT_EQ(sounds[0].hz, 1000);
  EXPECT_EQ(sounds[1].hz, 2000);
  EXPECT_EQ(sounds[0].ticks, 1);
  EXPECT_EQ(sounds[1].ticks, 1);

  const std::vector<TransferRig::Created> created = rig.CreatedOn('A');
  ASSERT_EQ(created.size(), 2u);
  EXPECT_EQ(created[0].file, "A:\\BACKUP\\F1.DAT");
  EXPECT_EQ(created[1].file, "A:\\BACKUP\\F2.DAT");
  // The single line of a run without errors; a file that failed would add its own.
  EXPECT_EQ(rig.LogLines().size(), 1u);
}

TEST(TransferSetupTest, EstimateOfFilesPast32BitsNeitherWrapsNorShrinks) {
  TransferRig rig;
  rig.AddHostDrive('H');
  rig.AddHostDrive('C');
  rig.AddImageSet('A', "360K");
  // Each size is already past the signed 32-bit limit of 2,147,483,647, and the sum is past the
  // unsigned one: wrapped, 5,000,000,000 would show as 705,032,704.
  rig.AddSparseFile('C', "F1.DAT", 2500000000);
  rig.AddSparseFile('C', "F2.DAT", 2500000000);
  Answers answers;
  answers.estimate = "y";
  // The estimate is on the screen before this question, so declining still tests it without
  // copying 5,000,000,000 bytes.
  answers.begin = "n";
  const std::vector<KeyCode> keys = DialogueKeys(answers);
  rig.Run(1, keys);

  const Screen& atBegin = rig.AtScriptKey(keys.size() - 1);
  EXPECT_EQ(ShownText(atBegin, 23, 16, 59), "Ok to begin? [y/n]");
  // The million in the test above is padded to ten characters. This total needs 13, so a percent
  // sign goes before it and no digit is cut.
  EXPECT_EQ(ShownText(atBegin, 8, 25, 49), "Total number of bytes to copy is %5,000,000,000");
  EXPECT_EQ(ShownText(atBegin, 11, 30, 44), "360K diskettes, you will need 13889");
  EXPECT_EQ(ShownText(atBegin, 12, 30, 44), "720K diskettes, you will need 6945");
  EXPECT_EQ(ShownText(atBegin, 13, 30, 44), "1.2 meg diskettes, you will need 3334");
  EXPECT_TRUE(rig.CreatedOn('A').empty());
}

TEST(TransferSetupTest, FixedDiskTargetGetsNoEstimateAndNoDisketteNumber) {
  TransferRig rig;
  rig.AddHostDrive('H');
  rig.AddHostDrive('C');
  rig.AddHostDrive('D');
  rig.AddFile('C', "ONE.DAT", "1");
  Answers answers;
  answers.target = "D";
  // The question is not asked for a fixed disk, so the script must hold no key for it: a spare key
  // would answer the next question instead.
  answers.estimate = "";
  rig.Run(1, DialogueKeys(answers));

  for (const std::string& text : rig.StatusTexts()) EXPECT_EQ(text.find("Calculate"), std::string::npos);
  const std::vector<TransferRig::Created> created = rig.CreatedOn('D');
  ASSERT_EQ(created.size(), 1u);
  // The whole status text is compared, so a diskette number anywhere in it would fail.
  EXPECT_EQ(created[0].status, "Copy in progress.  File 1 of 1");
  EXPECT_TRUE(fs::exists(rig.Root('D') / "ONE.DAT"));
}

// The directory is agreed to before the run can end in any of these cases. The copied file is the
// counter-case: a directory in use has to stay.
TEST(TransferSetupTest, ATargetDirectoryMadeForARunThatWroteNothingIsRemoved) {
  const struct {
    const char* name;
    // begin is empty where no file matches, as the run ends before "Ok to begin?" is asked.
    std::string spec, begin;
    bool stays;
  } cases[] = {
      {"no files found", "*.XYZ", "", false},
      {"no at Ok to begin", "*.*", "n", false},
      {"a file copied", "*.*", "y", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TransferRig rig;
    rig.AddHostDrive('H');
    rig.AddHostDrive('C');
    rig.AddHostDrive('D');
    rig.AddFile('C', "ONE.DAT", "1");
    Answers answers;
    answers.spec = c.spec;
    answers.target = "D";
    answers.directory = "new";
    answers.create = "y";
    answers.estimate = "";
    answers.begin = c.begin;
    rig.Run(1, DialogueKeys(answers));
    EXPECT_TRUE(rig.MenuShownAfter());
    EXPECT_EQ(fs::exists(rig.Root('D') / "NEW"), c.stays);
    EXPECT_EQ(fs::exists(rig.Root('D') / "NEW" / "ONE.DAT"), c.stays);
  }
}
