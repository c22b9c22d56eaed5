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

TEST(WriteBehindTest, ItsFirstFailedSyncIsKeptForTheFlushToReport) {
  TempTree tree;
  // Refused syncs: the failure stays until asked for, and a second one
  // does not hide the first.
  const int directory = open(tree.Root().c_str(), O_PATH | O_DIRECTORY);
  ASSERT_GE(directory, 0);
  const int result = WithCallsRefused({{SYS_syncfs, EIO}}, [&] {
    WriteBehind behind(directory);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return behind.Stop() == EIO ? 0 : 1;
  });
  EXPECT_EQ(result, 0);
  // Syncs that work leave nothing to report, however soon it is stopped.
  for (const int wait : {0, 120}) {
    WriteBehind behind(directory);
    std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    EXPECT_EQ(behind.Stop(), 0) << wait;
    EXPECT_EQ(behind.Stop(), 0) << "stopped twice";
  }
  close(directory);
}

}  // namespace
