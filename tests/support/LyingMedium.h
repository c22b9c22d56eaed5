#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

// A medium that lies (tests/support/lyingfs: a FUSE pass-through that
// changes one byte of a chosen write and reports success), mounted in a
// fresh temporary folder for as long as the object lives: the destructor
// unmounts it with fusermount -u and removes the folders.
//
//   SKIP_WITHOUT_LYING_MEDIUM();
//   LyingMedium medium({"--offset", "20000"});
//   ASSERT_EQ(medium.Error(), "");
//   ... write under medium.Mount(); medium.Backing() holds what it stored ...
//   EXPECT_EQ(medium.Lies().size(), 1u);
class LyingMedium {
 public:
  // options: lyingfs's own (--file, --write, --byte, --offset, --times,
  // --cached, --read-delay, --write-delay, --kib-delay); none for an honest medium.
  explicit LyingMedium(const std::vector<std::string>& options);
  ~LyingMedium();
  LyingMedium(const LyingMedium&) = delete;
  LyingMedium& operator=(const LyingMedium&) = delete;

  // Why a lying medium cannot be mounted here (no /dev/fuse, no fusepy, no
  // fusermount); empty when it can.
  static std::string Missing();

  // Empty once mounted, else what went wrong.
  const std::string& Error() const { return error_; }
  // The folder mounted, and the folder that holds what the medium stored.
  const std::string& Mount() const { return mount_; }
  const std::string& Backing() const { return backing_; }
  // One line per lie told so far: "/NAME OFFSET", the file and the byte changed.
  std::vector<std::string> Lies() const;

 private:
  std::string folder_, mount_, backing_, record_;
  pid_t pid_ = -1;
  std::string error_;
};

// Skips the test, saying why, where no lying medium can be mounted.
#define SKIP_WITHOUT_LYING_MEDIUM()                                                 \
  do {                                                                              \
    if (const std::string missing = LyingMedium::Missing(); !missing.empty())       \
      GTEST_SKIP() << "no lying medium here: " << missing;                          \
  } while (false)
