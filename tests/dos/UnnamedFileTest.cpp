/*
 * Writes files that have no name yet and links them into a directory, both where the kernel takes
 * a link by descriptor and where that is refused. Make does the whole sequence of open, write and
 * link, and leaves errno for the tests to look at. The UnnamedLinking value passed from call to
 * call keeps which way worked.
 */
#include "drive/UnnamedFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "support/RefusedCalls.h"
#include "support/TempTree.h"

namespace {

// Writes a file of no name holding its name and links it under that name.
bool Make(int directory, const std::string& name, UnnamedLinking* linking) {
  const int fd = OpenUnnamed(directory, 0644);
  if (fd < 0) return false;
  const bool linked = write(fd, name.data(), name.size()) == static_cast<ssize_t>(name.size()) &&
                      LinkUnnamed(fd, directory, name, linking);
  // close may change errno, and the tests tell a taken name by EEXIST, so the link's error is kept
  // over it.
  const int error = errno;
  close(fd);
  errno = error;
  return linked;
}

TEST(UnnamedFileTest, WhereTheKernelRefusesALinkByDescriptorTheFileIsNamedThroughProc) {
  TempTree tree;
  tree.File("TAKEN", "theirs");
  // Argument 4 of linkat, counted from 0, is its flags. The body returns the number of the step
  // that failed, or 0.
  const int result = WithCallRefusedWhere(SYS_linkat, 4, AT_EMPTY_PATH, ENOENT, [&] {
    const int directory = open(tree.Root().c_str(), O_PATH | O_DIRECTORY);
    UnnamedLinking linking = UnnamedLinking::Untried;
    if (!Make(directory, "ONE", &linking) || linking != UnnamedLinking::ThroughProc) return 1;
    if (!Make(directory, "TWO", &linking)) return 2;
    // A name taken stays its file's, and the failure says so.
    if (Make(directory, "TAKEN", &linking) || errno != EEXIST) return 3;
    return 0;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(tree.Read("ONE"), "ONE");
  EXPECT_EQ(tree.Read("TWO"), "TWO");
  EXPECT_EQ(tree.Read("TAKEN"), "theirs");
}

TEST(UnnamedFileTest, ANameTakenIsNeverReplacedWhicheverWayTheFileIsNamed) {
  TempTree tree;
  tree.File("TAKEN", "theirs");
  const int directory = open(tree.Root().c_str(), O_PATH | O_DIRECTORY);
  ASSERT_GE(directory, 0);
  UnnamedLinking linking = UnnamedLinking::Untried;
  EXPECT_TRUE(Make(directory, "ONE", &linking));
  // Which way works depends on the system running the test, so only a decision is asked for.
  EXPECT_NE(linking, UnnamedLinking::Untried);
  EXPECT_FALSE(Make(directory, "TAKEN", &linking));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_FALSE(Make(directory, "TAKEN", nullptr));
  EXPECT_EQ(errno, EEXIST);
  close(directory);
  EXPECT_EQ(tree.Read("ONE"), "ONE");
  EXPECT_EQ(tree.Read("TAKEN"), "theirs");
}

}  // namespace
