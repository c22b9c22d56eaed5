#include "drive/Fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST(FdTest, OwnershipMovesAndEndsInOneClose) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ::close(ends[1]);
  int raw = ends[0];
  {
    Fd first(raw);
    Fd second(std::move(first));
    EXPECT_FALSE(first.Valid());
    EXPECT_EQ(second.Get(), raw);
    Fd third;
    third = std::move(second);
    EXPECT_FALSE(second.Valid());
    EXPECT_TRUE(IsOpen(raw));
  }
  EXPECT_FALSE(IsOpen(raw));

  // Released, it stays open for whoever took it.
  ASSERT_EQ(pipe(ends), 0);
  ::close(ends[1]);
  raw = ends[0];
  {
    Fd held(raw);
    EXPECT_EQ(held.Release(), raw);
    EXPECT_FALSE(held.Valid());
  }
  EXPECT_TRUE(IsOpen(raw));
  ::close(raw);
}

TEST(FdTest, CloseTellsItsResultOnce) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ::close(ends[1]);
  Fd fd(ends[0]);
  EXPECT_EQ(fd.Close(), 0);
  EXPECT_FALSE(fd.Valid());
  EXPECT_EQ(fd.Close(), 0);  // nothing held: nothing closed again

  // A descriptor already gone: the failure is the caller's to see.
  Fd stale(ends[0]);
  errno = 0;
  EXPECT_EQ(stale.Close(), -1);
  EXPECT_EQ(errno, EBADF);
  EXPECT_FALSE(stale.Valid());
}

}  // namespace
