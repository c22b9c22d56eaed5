// The Copy and Move dialogue's screens, whole, against their goldens.
#include <gtest/gtest.h>

#include "support/GoldenScreen.h"
#include "support/ImageFixture.h"
#include "support/TransferRig.h"

TEST(TransferScreensTest, CopyOntoDiskettesFromTheFirstQuestionToTheDisketteChange) {
  TransferRig rig;
  rig.AddHostDrive('H');
  rig.AddHostDrive('C');
  // BIG.DAT and MID.DAT together have 500000 bytes, more than the 368640 of a 360K diskette, so
  // the copy cannot end without a change of diskette.
  rig.AddImageSet('A', "360K");
  rig.AddFile('C', "BIG.DAT", std::string(300000, 'b'));
  rig.AddFile('C', "MID.DAT", std::string(200000, 'm'));
  rig.AddFile('C', "SMALL.DAT", std::string(40000, 's'));
  Answers answers;
  answers.directory = "backup";
  answers.create = "y";
  answers.estimate = "y";
  answers.after = {Key::Space};
  const std::vector<KeyCode> keys = DialogueKeys(answers);
  // Guards the key numbers used below, which hold only for a script of this length.
  ASSERT_EQ(keys.size(), 19u);
  Screen writingSmall;
  // No key is awaited while files are written, so this screen has to be caught from the write
  // callback. Several writes may qualify, and the last one up to 2048 bytes stays. The callback
  // refers to writingSmall, which must live until Run returns.
  rig.Watched('A').onWrite = [&](const std::string& file, std::uint64_t written) {
    if (file == "A:\\BACKUP\\SMALL.DAT" && written <= 2048) writingSmall = rig.console.screen;
  };
  rig.Run(1, keys);

  // n, C, *.*, Enter, Enter, A, backup, Enter, y, y, y, the diskette key.
  EXPECT_TRUE(MatchesGolden(rig.AtScriptKey(0), "copy-substitution-question"));
  EXPECT_TRUE(MatchesGolden(rig.AtScriptKey(1), "copy-source-drive"));
  // Key 5 is the Enter after the specification, so the field shows the typed text; key 14 does the
  // same for the target directory.
  EXPECT_TRUE(MatchesGolden(rig.AtScriptKey(5), "copy-file-specification"));
  EXPECT_TRUE(MatchesGolden(rig.AtScriptKey(7), "copy-target-drive"));
  EXPECT_TRUE(MatchesGolden(rig.AtScriptKey(14), "copy-target-directory"));
  EXPECT_TRUE(MatchesGolden(rig.AtScriptKey(15), "copy-create-question"));
  EXPECT_TRUE(MatchesGolden(rig.AtScriptKey(16), "copy-estimate-question"));
  EXPECT_TRUE(MatchesGolden(rig.AtScriptKey(17), "copy-estimate"));
  EXPECT_TRUE(MatchesGolden(writingSmall, "copy-in-progress"));
  EXPECT_TRUE(MatchesGolden(rig.AtScriptKey(18), "copy-diskette-prompt"));
  EXPECT_TRUE(MatchesGolden(rig.AtMenuAfter(), "copy-summary-at-menu"));
}

TEST(TransferScreensTest, SeveralSourceDrivesForASubstitutionList) {
  TransferRig rig;
  rig.AddHostDrive('H');
  rig.AddHostDrive('C');
  rig.AddHostDrive('D');
  rig.AddImageSet('A', "1.44M");
  rig.AddFile('H', "L.LST", ListText({"X.DAT"}));
  rig.AddFile('D', "X.DAT", "data");
  // The list, drives C and D then Q, no exclusion, the root of A, no estimate, no start.
  rig.Run(1, Keys({"yL.LST", Key::Enter, "CDQ", Key::Enter, "A", Key::Enter, "nn"}));
  // Keys 0 to 6 are the answer, the list's name and its Enter. C and D are 7 and 8, so the screen
  // awaiting the Q at 9 shows both drives taken.
  EXPECT_TRUE(MatchesGolden(rig.AtScriptKey(9), "copy-source-drives-of-a-list"));
}
