// The browsing commands' screens, whole, against their goldens.
#include <gtest/gtest.h>

#include <cstdio>

#include "support/CommandRig.h"
#include "support/GoldenScreen.h"

// A key's index in the script picks the screen shown while that key was awaited: key 0 is the
// drive letter, so key 1 sees the finished tree. The first run closes the tree with a space, the
// second leaves the viewer with Esc.
TEST(CommandScreensTest, DirTreeShortAndInTheViewer) {
  {
    CommandRig rig;
    rig.AddDrive('C');
    rig.AddDirectory('C', "UTIL");
    rig.AddDirectory('C', "DOS/BIN");
    rig.Run(4, Keys({"C", " "}));
    EXPECT_TRUE(MatchesGolden(rig.AtScriptKey(1), "dir-tree-short"));
    EXPECT_TRUE(MatchesGolden(rig.AtMenuAfter(), "main-menu"));
  }
  {
    CommandRig rig;
    rig.AddDrive('C');
    // Created from D10 down to D01, so the order of creation differs from the order of the names.
    for (int i = 10; i >= 1; --i) {
      char name[8];
      std::snprintf(name, sizeof name, "D%02d", i);
      rig.AddDirectory('C', name);
    }
    rig.Run(4, Keys({"C", Key::Esc}));
    EXPECT_TRUE(MatchesGolden(rig.AtScriptKey(1), "dir-tree-viewer"));
  }
}

TEST(CommandScreensTest, StampTheDateFieldAndTheStampedFiles) {
  // Drive, specification, exclusion, date, time, the closing key.
  const std::vector<KeyCode> keys =
      Keys({"C", "*.*", Key::Enter, Key::Enter, "12/25/89", Key::Enter, "23:59", Key::Enter, " "});
  {
    CommandRig rig;
    rig.AddDrive('C');
    rig.AddFile('C', "beta.txt", "b");
    rig.AddFile('C', "alpha.txt", "a");
    rig.Run(5, keys);
    // Key 0 is the drive, 1 to 3 the specification, 4 and 5 the two Enters, so key 6 is the first
    // digit of the date and finds the field still empty.
    EXPECT_TRUE(MatchesGolden(rig.AtScriptKey(6), "stamp-date-field"));
    // The date takes keys 6 to 13, its Enter is 14, the time 15 to 19 and its Enter 20. The
    // closing key is therefore 21, and a longer date or specification would shift these numbers.
    EXPECT_TRUE(MatchesGolden(rig.AtScriptKey(21), "stamp-done"));
    EXPECT_TRUE(MatchesGolden(rig.AtMenuAfter(), "main-menu"));
  }
  {
    CommandRig rig;
    rig.AddDrive('C');
    for (int i = 11; i >= 1; --i) {
      char name[16];
      std::snprintf(name, sizeof name, "F%02d.TXT", i);
      rig.AddFile('C', name);
    }
    rig.Run(5, keys);
    EXPECT_TRUE(MatchesGolden(rig.AtScriptKey(21), "stamp-scrolled"));
  }
}

// The pattern is typed in small letters while the files have capitals. Two names fit it, one of
// them inside a subdirectory, and OTHER.DAT does not.
TEST(CommandScreensTest, LocateListsTheFullNamesFound) {
  CommandRig rig;
  rig.AddDrive('C');
  rig.AddFile('C', "NOTES.TXT");
  rig.AddFile('C', "DOS/README.TXT");
  rig.AddFile('C', "DOS/OTHER.DAT");
  rig.Run(6, Keys({"C", "*.txt", Key::Enter, "n", " "}));
  EXPECT_TRUE(MatchesGolden(rig.AtScriptKey(8), "locate-short"));
}

TEST(CommandScreensTest, ViewFileShowsAPageInItsFrame) {
  CommandRig rig;
  rig.AddDrive('C');
  std::string digits;
  for (int i = 0; i < 6; ++i) digits += "0123456789";
  // Indentation and trailing blanks go; the empty line leaves one blank; the
  // last line wraps.
  rig.AddFile('C', "README.TXT", "The quick brown fox\r\n  jumps over\r\n\r\nthe lazy dog.  \r\n" + digits + "\r\n");
  rig.Run(7, Keys({"C", "readme.txt", Key::Enter, "n"}));
  // The name has ten characters, so it takes keys 1 to 10 and its Enter is 11; the page is on the
  // screen when the "n" is awaited.
  EXPECT_TRUE(MatchesGolden(rig.AtScriptKey(12), "view-file-page"));
  EXPECT_TRUE(MatchesGolden(rig.AtMenuAfter(), "main-menu"));
}

TEST(CommandScreensTest, VolumeIdWithAndWithoutALabel) {
  {
    CommandRig rig;
    rig.AddDrive('C');
    rig.AddDrive('D', {"label=WORK"});
    rig.Run(9, Keys({"D", " "}));
    EXPECT_TRUE(MatchesGolden(rig.AtScriptKey(1), "volume-id-label"));
  }
  {
    CommandRig rig;
    rig.AddDrive('C');
    // The drive letter is typed small here, and the drive is added without the label option.
    rig.Run(9, Keys({"c", " "}));
    EXPECT_TRUE(MatchesGolden(rig.AtScriptKey(1), "volume-id-none"));
  }
}

TEST(CommandScreensTest, DriveInfoOfAnEmpty360KDiskette) {
  CommandRig rig;
  rig.AddDrivePath('A', rig.temp / "a.img", {"format=360K"});
  rig.Run(8, Keys({"A", " "}));
  EXPECT_TRUE(MatchesGolden(rig.AtScriptKey(1), "drive-info-360k"));
  EXPECT_TRUE(MatchesGolden(rig.AtMenuAfter(), "main-menu"));
}
