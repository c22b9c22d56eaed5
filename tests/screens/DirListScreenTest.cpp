// Dir List's screens, whole, against their goldens.
#include <gtest/gtest.h>

#include <cstdio>

#include "support/CommandRig.h"
#include "support/GoldenScreen.h"

// The three files cover a size of 512 bytes, an empty file and 1980-01-01, the earliest date DOS
// can store. Their creation order is not the order of their names.
TEST(DirListScreenTest, DriveLetterPromptAndAShortListShownDirectly) {
  CommandRig rig;
  rig.AddDrive('C');
  rig.AddFile('C', "zeta.txt", std::string(512, 'z'), "1989-03-17 10:05");
  rig.AddFile('C', "ALPHA", "", "2005-12-01 23:59");
  rig.AddFile('C', "mid.dat", "12345", "1980-01-01 00:00");
  rig.Run(3, Keys({"C", " "}));
  EXPECT_TRUE(MatchesGolden(rig.AtScriptKey(0), "drive-letter-prompt"));
  EXPECT_TRUE(MatchesGolden(rig.AtScriptKey(1), "dir-list-short"));
  EXPECT_TRUE(MatchesGolden(rig.AtMenuAfter(), "main-menu"));
}

TEST(DirListScreenTest, ElevenFilesInTheViewerThenThePrintQuestion) {
  CommandRig rig;
  rig.AddDrive('C');
  for (int i = 11; i >= 1; --i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%02d.TXT", i);
    rig.AddFile('C', name, std::string(static_cast<std::size_t>(i), 'x'));
  }
  // Key 1 is awaited with the viewer's first page, key 2 after the Down, and key 3 is the answer
  // to the print question that follows Esc. The "n" declines it and the menu returns.
  rig.Run(3, Keys({"C", Key::Down, Key::Esc, "n"}));
  EXPECT_TRUE(MatchesGolden(rig.AtScriptKey(1), "dir-list-viewer"));
  EXPECT_TRUE(MatchesGolden(rig.AtScriptKey(2), "dir-list-viewer-down"));
  EXPECT_TRUE(MatchesGolden(rig.AtScriptKey(3), "dir-list-print-question"));
  EXPECT_TRUE(MatchesGolden(rig.AtMenuAfter(), "main-menu"));
}
