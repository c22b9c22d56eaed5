// Copy and Move out of a folder of a real Linux drive's size.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/TransferRig.h"

namespace fs = std::filesystem;

namespace {

// The highest index is 99999, which still fits the five digits that FileName pads to.
constexpr int FileCount = 100'000;

// Pads with zeros to five digits, so 42 gives "f00042.txt". The index must stay below 100000,
// because a sixth digit would make the unsigned padding length wrap.
std::string FileName(int i) {
  const std::string digits = std::to_string(i);
  return "f" + std::string(5 - digits.size(), '0') + digits + ".txt";
}

}  // namespace

TEST(TransferScaleTest, CopyOutOfAFolderOfHundredThousandFiles) {
  TransferRig rig;
  rig.AddHostDrive('H');
  const fs::path source = rig.AddHostDrive('C');
  rig.AddHostDrive('E');
  for (int i = 0; i < FileCount; ++i) std::ofstream{source / FileName(i)};

  Answers copy;
  // With fixed-width names this matches just the last ten files, 99990 to 99999, so the whole
  // folder has to be searched to find them.
  copy.spec = "f9999*.*";
  copy.target = "E";
  copy.estimate = "";
  rig.Run(1, DialogueKeys(copy));
  std::vector<std::string> copied;
  for (const auto& entry : fs::directory_iterator(rig.Root('E'))) copied.push_back(entry.path().filename().string());
  // A directory iterator promises no order, so the names are sorted before they are compared with
  // the ascending expected list.
  std::sort(copied.begin(), copied.end());
  std::vector<std::string> expected;
  for (int i = FileCount - 10; i < FileCount; ++i) expected.push_back(FileName(i));  // the source's own name
  EXPECT_EQ(copied, expected);
  EXPECT_EQ(rig.LogLines().size(), 1u) << rig.Log();
}

TEST(TransferScaleTest, MoveOutOfAFolderOfHundredThousandFiles) {
  TransferRig rig;
  rig.AddHostDrive('H');
  const fs::path source = rig.AddHostDrive('C');
  rig.AddHostDrive('E');
  for (int i = 0; i < FileCount; ++i) std::ofstream{source / FileName(i)};

  Answers move;
  move.spec = "f1234*.*";
  move.target = "E";
  move.estimate = "";
  rig.Run(2, DialogueKeys(move));
  for (int i = 12340; i < 12350; ++i) {
    EXPECT_TRUE(fs::exists(rig.Root('E') / FileName(i))) << i;
    EXPECT_FALSE(fs::exists(source / FileName(i))) << i;
  }
  // Counting what remains shows that the move took nothing beyond its ten matches: 100000 - 10 =
  // 99990 files.
  std::size_t left = 0;
  for (const auto& entry : fs::directory_iterator(source)) left += entry.is_regular_file();
  EXPECT_EQ(left, static_cast<std::size_t>(FileCount - 10));
  EXPECT_EQ(rig.LogLines().size(), 1u) << rig.Log();
}
