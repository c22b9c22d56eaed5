/*
 * Runs MakeDirectory over a table of paths on one temporary host folder, and checks the result of
 * each and the names left on the host.
 */
#include "drives/MakeDirectory.h"

#include <gtest/gtest.h>

#include "support/TempTree.h"
#include "support/HostMount.h"

namespace {

TEST(MakeDirectoryTest, CreatesTheUpperCasedLastPartOnly) {
  TempTree tree;
  tree.File("file.txt");
  DriveTable drives;
  MountHost(drives, 'C', tree.Root());
  drives.SetCurrentDrive('C');
  Dos dos(drives);

  struct Case {
    const char* path;
    int result;
  };
  // The rows share one tree and depend on their order: NEW\SUB needs the NEW made before it.
  const Case cases[] = {
      {"", 0},
      {"c:\\new", 1},
      {"C:\\NEW", 0},  // the second time
      {"C:\\NEW\\SUB", 1},
      {"C:\\MISSING\\SUB", 0},
      {"C:\\FILE.TXT", 0},
      {"C:\\", 0},
      {"C:\\BAD NAME", 0},
      {"C:\\..\\OUT", 0},
      {"Q:\\X", 0},
      {"rel", 1},  // in the current directory
  };
  for (const Case& c : cases) {
    // Neither 0 nor 1, so a call that leaves the result unset fails.
    int result = 7;
    MakeDirectory(dos, c.path, result);
    EXPECT_EQ(result, c.result) << c.path;
  }
  EXPECT_TRUE(tree.Exists("NEW/SUB"));
  EXPECT_TRUE(tree.Exists("REL"));
  EXPECT_FALSE(tree.Exists("new"));
}

}  // namespace
