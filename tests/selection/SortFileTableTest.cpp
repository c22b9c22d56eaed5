#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "selection/FileEnumeration.h"
#include "support/SelectionFixtures.h"
#include "support/ShellFakes.h"

namespace {

// Rows carry their starting position in the date column, to follow them.
void Load(ProgramState& state, const std::vector<std::string>& names, const std::vector<std::string>& sizes) {
  state.Command.FileCount = static_cast<int>(std::max(names.size(), sizes.size()));
  state.Command.FileTable.resize(static_cast<std::size_t>(state.Command.FileCount));
  for (int i = 0; i < state.Command.FileCount; ++i) {
    FileRow& row = state.Command.FileTable[static_cast<std::size_t>(i)];
    row.name = i < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(i)] : "N";
    row.size = i < static_cast<int>(sizes.size()) ? sizes[static_cast<std::size_t>(i)] : " 0";
    row.date = std::to_string(i);
    row.time = "t" + std::to_string(i);
  }
}

std::vector<std::string> Column(const ProgramState& state, std::string FileRow::*column) {
  std::vector<std::string> values;
  for (int i = 0; i < state.Command.FileCount; ++i) values.push_back(state.Command.FileTable[static_cast<std::size_t>(i)].*column);
  return values;
}

long long Value(const std::string& size) { return size == "<DIR>" ? 0 : std::stoll(size); }

TEST(SortFileTableTest, FourNamesTheOldPassesLeftUnsortedEndInOrder) {
  ShellRig rig;
  Load(rig.state, {"C", "A", "D", "B"}, {});
  SortFileTable(rig.state, SortKey::Name);
  EXPECT_EQ(Column(rig.state, &FileRow::name), (std::vector<std::string>{"A", "B", "C", "D"}));
  // Rows move whole.
  EXPECT_EQ(Column(rig.state, &FileRow::date), (std::vector<std::string>{"1", "3", "0", "2"}));
  EXPECT_EQ(Column(rig.state, &FileRow::time), (std::vector<std::string>{"t1", "t3", "t0", "t2"}));
  EXPECT_EQ(HeadlessConsole::Text(rig.console.screen, 23, 60, 3), " 4 ");
  EXPECT_EQ(rig.console.screen.At(23, 60).attr, 4 * 16 + 14);
}

TEST(SortFileTableTest, EveryPermutationEndsSortedByEitherKey) {
  struct Case {
    SortKey key;
    std::vector<std::string> values;
  };
  const std::vector<Case> cases{
      {SortKey::Name, {"A", "B", "C", "D", "E"}},
      {SortKey::Name, {"A", "B", "B", "C", "C"}},
      {SortKey::Name, {"AB", "A", "\xC8", "Z", "B"}},  // bytes unsigned, a prefix first
      {SortKey::Size, {" 1", " 20", " 300", " 4000", "<DIR>"}},
      {SortKey::Size, {" 7", " 7", " 2", " 2", " 9"}},
      {SortKey::Size, {" 5", " 1", " 3", " 2"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> values = c.values;
    std::sort(values.begin(), values.end());
    do {
      ShellRig rig;
      if (c.key == SortKey::Name) Load(rig.state, values, {});
      else Load(rig.state, {}, values);
      SortFileTable(rig.state, c.key);
      if (c.key == SortKey::Name) {
        const auto names = Column(rig.state, &FileRow::name);
        EXPECT_TRUE(std::is_sorted(names.begin(), names.end(),
                                   [](const std::string& a, const std::string& b) {
                                     return std::lexicographical_compare(
                                         a.begin(), a.end(), b.begin(), b.end(),
                                         [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
                                   }))
            << ::testing::PrintToString(values);
        auto sortedIn = values, sortedOut = names;
        std::sort(sortedIn.begin(), sortedIn.end());
        std::sort(sortedOut.begin(), sortedOut.end());
        EXPECT_EQ(sortedIn, sortedOut);
      } else {
        const auto sizes = Column(rig.state, &FileRow::size);
        EXPECT_TRUE(std::is_sorted(sizes.begin(), sizes.end(),
                                   [](const std::string& a, const std::string& b) { return Value(a) > Value(b); }))
            << ::testing::PrintToString(values);
      }
    } while (std::next_permutation(values.begin(), values.end()));
  }
}

TEST(SortFileTableTest, EqualKeysAreNeverExchanged) {
  ShellRig rig;
  Load(rig.state, {"SAME", "SAME", "SAME", "SAME", "SAME", "SAME", "SAME"},
       {" 9", " 9", " 9", " 9", " 9", " 9", " 9"});
  SortFileTable(rig.state, SortKey::Name);
  EXPECT_EQ(Column(rig.state, &FileRow::date), (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6"}));
  SortFileTable(rig.state, SortKey::Size);
  EXPECT_EQ(Column(rig.state, &FileRow::date), (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6"}));
  // A sorted table with equal neighbours keeps them in place.
  Load(rig.state, {"A", "B", "B", "C"}, {});
  SortFileTable(rig.state, SortKey::Name);
  EXPECT_EQ(Column(rig.state, &FileRow::date), (std::vector<std::string>{"0", "1", "2", "3"}));
}

TEST(SortFileTableTest, PassCounterShowsTheLastPass) {
  // One row makes passes with nothing to compare and shows 1; a gap-1 pass shows the count.
  for (int count : {1, 2, 50}) {
    ShellRig rig;
    std::vector<std::string> names;
    for (int i = count; i >= 1; --i) names.push_back("F" + std::to_string(1000 + i));
    Load(rig.state, names, {});
    SortFileTable(rig.state, SortKey::Name);
    EXPECT_EQ(HeadlessConsole::Text(rig.console.screen, 23, 60, 2 + std::to_string(count).size()),
              " " + std::to_string(count) + " ");
    const auto sorted = Column(rig.state, &FileRow::name);
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end())) << count;
  }
}

}  // namespace

namespace {

// The passes the table had before: shrinking gaps, then gap-1 passes until
// one exchanges nothing.
void SortByGapOnePasses(std::vector<FileRow>& table, SortKey key) {
  const int count = static_cast<int>(table.size());
  double g = count / 2.0;
  while (g > 2) g /= 1.2599211;
  int gap = 0;
  bool exchanged = false;
  do {
    if (gap != 1) {
      g *= 1.2599211;
      gap = static_cast<int>(std::nearbyint(count / g));
    }
    exchanged = false;
    for (int i = 0; i + gap < count; ++i) {
      FileRow& a = table[static_cast<std::size_t>(i)];
      FileRow& b = table[static_cast<std::size_t>(i + gap)];
      if (key == SortKey::Size ? Value(a.size) < Value(b.size) : a.name > b.name) {
        std::swap(a, b);
        exchanged = true;
      }
    }
  } while (gap > 1 || exchanged);
}

}  // namespace

TEST(SortFileTableTest, EndsAsGapOnePassesUntilNoneExchangesWouldEndIt) {
  // Few distinct keys over many rows: where equal keys end up shows any difference.
  std::mt19937 random(12);
  for (int round = 0; round < 40; ++round) {
    const SortKey key = round % 2 ? SortKey::Size : SortKey::Name;
    const int count = 50 + static_cast<int>(random() % 400);
    std::vector<std::string> names, sizes;
    for (int i = 0; i < count; ++i) {
      names.push_back(std::string(1, static_cast<char>('A' + random() % 6)));
      sizes.push_back(" " + std::to_string(random() % 6));
    }
    ShellRig rig;
    Load(rig.state, names, sizes);
    std::vector<FileRow> expected(rig.state.Command.FileTable.begin(), rig.state.Command.FileTable.end());
    SortByGapOnePasses(expected, key);
    SortFileTable(rig.state, key);
    EXPECT_EQ(Column(rig.state, &FileRow::date), [&] {
      std::vector<std::string> dates;
      for (const FileRow& row : expected) dates.push_back(row.date);
      return dates;
    }()) << "round " << round;
  }
}
