// The directory picker, whole, against its goldens.
#include <gtest/gtest.h>

#include <cstdio>

#include "support/CommandRig.h"
#include "support/GoldenScreen.h"

TEST(DirectoryPickerScreenTest, AFlaggedEntryAndTheHighlightInAShrunkWindow) {
  CommandRig rig;
  rig.AddDrive('C');
  rig.AddDirectory('C', "UTIL");
  rig.AddDirectory('C', "DOS/BIN");
  rig.AddFile('C', "DOS/A.TXT");
  rig.Run(3, Keys({"C", Key::Down, " ", Key::Down, Key::Enter, " "}));
  EXPECT_TRUE(MatchesGolden(rig.AtScriptKey(4), "directory-picker"));
}

TEST(DirectoryPickerScreenTest, ScrolledToTheEndWithAFlagUnderTheHighlight) {
  CommandRig rig;
  rig.AddDrive('C');
  for (int i = 11; i >= 1; --i) {
    char name[8];
    std::snprintf(name, sizeof name, "D%02d", i);
    rig.AddDirectory('C', name);
  }
  rig.Run(3, Keys({"C", Key::End, Key::Up, " ", Key::Enter}));
  EXPECT_TRUE(MatchesGolden(rig.AtScriptKey(4), "directory-picker-scrolled"));
}

TEST(DirectoryPickerScreenTest, CopyShowsABranchAndTheHintOfItsKey) {
  CommandRig rig;
  rig.AddDrive('C');
  rig.AddDirectory('C', "DOCS/OLD");
  rig.AddDirectory('C', "TOOLS");
  // No list, drive C; \DOCS\ a branch, \TOOLS\ flagged alone, the bar on
  // \DOCS\OLD\; Enter, and an empty file specification ends the Copy.
  rig.Run(1, Keys({"nC", Key::Down, "+", Key::Down, " ", Key::Down, Key::Enter, Key::Enter}));
  EXPECT_TRUE(MatchesGolden(rig.AtScriptKey(7), "copy-directory-picker-branch"));
}
