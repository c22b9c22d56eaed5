/*
 * Checks ReadFromMedium, which reads a list of extents from an open descriptor and returns an
 * outcome, a byte count and a SHA-256 digest. Each test starts with a new file of known bytes,
 * also kept in memory, so the expected digest can be computed without the function under test. The
 * tests cover the order of extents, an extent that runs past the end, and a progress callback that
 * can stop the read.
 */
#include "drive/MediumRead.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drive/Fd.h"
#include "drive/Sha256.h"
#include "support/ImageFixture.h"
#include "support/TempTree.h"

namespace {

class MediumRead : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<std::uint8_t> pattern = PatternBytes(Size, 5);
    bytes_.assign(pattern.begin(), pattern.end());
    tree_.File("data.bin", bytes_);
    // The descriptor is declared after the tree, so it is destroyed before it.
    fd_ = Fd(::open(tree_.Path("data.bin").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd_.Valid());
  }

  // 3 MiB and 123 bytes, 3145851 in all: the file ends inside a block, so its tail is a short
  // read.
  static constexpr std::size_t Size = (3 << 20) + 123;
  TempTree tree_;
  std::string bytes_;
  Fd fd_;
};

TEST_F(MediumRead, DigestsTheExtentsInOrder) {
  // A length that stands for "up to the end of the file".
  const std::uint64_t all = FileExtent::ToEnd;
  const struct {
    const char* what;
    std::vector<FileExtent> extents;
  } cases[] = {
      {"the whole file", {{0, all}}},
      {"nothing", {}},
      {"unaligned runs out of order", {{(1 << 20) + 7, 300001}, {5000, 10000}, {Size - 3, 3}}},
      {"to the end from inside the last block", {{Size - 100, all}}},
  };
  for (const auto& c : cases) {
    std::string expected;
    // The expected bytes are joined in list order, not file order: the run at 1048583 comes before
    // the one at 5000. An empty list is still Read, with 0 bytes and the digest of an empty
    // string.
    for (const FileExtent& e : c.extents)
      expected += bytes_.substr(e.offset, e.length == all ? std::string::npos : e.length);
    const ReadBackResult result = ReadFromMedium(fd_.Get(), c.extents, nullptr);
    EXPECT_EQ(result.outcome, ReadBackResult::Outcome::Read) << c.what;
    EXPECT_EQ(result.digest, Sha256::HexOf(expected)) << c.what;
    EXPECT_EQ(result.bytes, expected.size()) << c.what;
  }
}

TEST_F(MediumRead, AnExtentPastTheEndIsUnreadable) {
  // The extent asks for 20 bytes where 10 are left. Those 10 are counted, but no digest is given,
  // so a partial one cannot pass for the extent's.
  const ReadBackResult result = ReadFromMedium(fd_.Get(), {{Size - 10, 20}}, nullptr);
  EXPECT_EQ(result.outcome, ReadBackResult::Outcome::Unreadable);
  EXPECT_EQ(result.bytes, 10u);
  EXPECT_EQ(result.digest, "");
  EXPECT_NE(result.why, "");
}

TEST_F(MediumRead, ProgressCountsUpToTheSizeAndFalseStops) {
  std::vector<std::uint64_t> told;
  // The inner braces make one default extent, which has to cover the whole file for the last count
  // to equal Size.
  const ReadBackResult whole = ReadFromMedium(fd_.Get(), {{}}, [&](std::uint64_t bytes) {
    told.push_back(bytes);
    return true;
  });
  ASSERT_EQ(whole.outcome, ReadBackResult::Outcome::Read);
  ASSERT_GE(told.size(), 4u);  // 3 MiB are never one read
  EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
  EXPECT_EQ(told.back(), Size);

  int calls = 0;
  // The first call returns true (1 < 2), the second false (2 < 2). Exactly two calls means that
  // nothing is reported after the refusal.
  const ReadBackResult stopped = ReadFromMedium(fd_.Get(), {{}}, [&](std::uint64_t) { return ++calls < 2; });
  EXPECT_EQ(stopped.outcome, ReadBackResult::Outcome::Stopped);
  EXPECT_EQ(calls, 2);
  EXPECT_GT(stopped.bytes, 0u);
  EXPECT_LT(stopped.bytes, Size);
  EXPECT_EQ(stopped.digest, "");
}

}  // namespace
