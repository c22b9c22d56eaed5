/*
 * Runs menu item 4 on small host trees and checks the count line, the order of the directories and
 * how a long list is shown. The root counts as a directory, so even a drive without subdirectories
 * has one row.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "commands/DirTree.h"
#include "support/CommandRig.h"

TEST(DirTreeTest, RootOnlyShowsOneDirectory) {
  CommandRig rig;
  rig.AddDrive('C');
  rig.AddFile('C', "FILE.TXT");
  rig.Run(4, Keys({"C", " "}));

  const Screen& screen = rig.AtScriptKey(1);
  // The text is compared with its blanks: "C:" and 25 blanks fill columns 16 to 42, which puts the
  // count at column 43.
  EXPECT_EQ(HeadlessConsole::Text(screen, 21, 16, 48), "C:" + std::string(25, ' ') + " 1 directories found.");
  EXPECT_EQ(screen.At(21, 30).attr, 0x0B);  // the zones between are written blank
  EXPECT_EQ(ShownText(screen, 6, 22, 52), "\\");
  EXPECT_EQ(ShownText(screen, 7, 22, 52), "");
  EXPECT_EQ(ShownText(screen, 23, 16, 59), "Any key to continue ...");
  EXPECT_TRUE(rig.MenuShownAfter());
}

TEST(DirTreeTest, ListsEveryDirectoryBreadthFirst) {
  CommandRig rig;
  rig.AddDrive('C');
  rig.AddDirectory('C', "a/c");
  rig.AddDirectory('C', "b");
  rig.Run(4, Keys({"C", " "}));

  const Screen& screen = rig.AtScriptKey(1);
  EXPECT_EQ(ShownText(screen, 21, 43, 30), " 4 directories found.");
  EXPECT_EQ(ShownText(screen, 6, 22, 52), "\\");
  const std::set<std::string> level1{ShownText(screen, 7, 22, 52), ShownText(screen, 8, 22, 52)};
  EXPECT_EQ(level1, (std::set<std::string>{"\\A\\", "\\B\\"}));
  EXPECT_EQ(ShownText(screen, 9, 22, 52), "\\A\\C\\");
  EXPECT_TRUE(rig.MenuShownAfter());
}

TEST(DirTreeTest, TenDirectoriesDirectlyElevenInAFramelessViewer) {
  for (int count : {10, 11}) {
    CommandRig rig;
    rig.AddDrive('C');
    // Starts at 1 because the root is already one of the count: nine directories are made for ten
    // rows.
    for (int i = 1; i < count; ++i) rig.AddDirectory('C', "D" + std::to_string(i));
    rig.Run(4, Keys({"C", count > 10 ? Key::Esc : Key::Space}));

    const Screen& screen = rig.AtScriptKey(1);
    if (count == 10) {
      EXPECT_EQ(ShownText(screen, 23, 16, 59), "Any key to continue ...");
      EXPECT_EQ(ShownText(screen, 6, 22, 52), "\\");
      EXPECT_NE(ShownText(screen, 15, 22, 52), "");
    } else {
      EXPECT_EQ(ShownText(screen, 23, 16, 59), "Valid keys: Home/PgUp/PgDn/End/Up,Dn arrow/Esc");
      EXPECT_EQ(screen.At(6, 21).ch, 201);
      EXPECT_EQ(screen.At(6, 21).attr, 0x22);  // frame lines green on green
      EXPECT_EQ(ShownText(screen, 7, 22, 50), "\\");
    }
    EXPECT_TRUE(rig.MenuShownAfter()) << count;
  }
}
