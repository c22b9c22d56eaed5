#include "host/WriteBehind.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "support/RefusedCalls.h"
#include "support/TempTree.h"

namespace {

// Waits until the thread has run that many syncs (false after a long while).
bool SyncsRun(WriteBehind& behind, int count) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (behind.Syncs() < count) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST(WriteBehindTest, ItsFirstFailedSyncIsKeptForTheFlushToReport) {
  TempTree tree;
  // Refused syncs: the failure stays until asked for, and a second one
  // does not hide the first.
  const int directory = open(tree.Root().c_str(), O_PATH | O_DIRECTORY);
  ASSERT_GE(directory, 0);
  const int result = WithCallsRefused({{SYS_syncfs, EIO}}, [&] {
    WriteBehind behind(directory);
    if (!SyncsRun(behind, 2)) return 2;
    return behind.Stop() == EIO ? 0 : 1;
  });
  EXPECT_EQ(result, 0);
  // Syncs that work leave nothing to report, however soon it is stopped.
  for (const int syncs : {0, 2}) {
    WriteBehind behind(directory);
    ASSERT_TRUE(SyncsRun(behind, syncs));
    EXPECT_EQ(behind.Stop(), 0) << syncs;
    EXPECT_EQ(behind.Stop(), 0) << "stopped twice";
  }
  close(directory);
}

}  // namespace
