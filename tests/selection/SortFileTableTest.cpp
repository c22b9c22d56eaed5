/*
 * Checks SortFileTable, which orders Command.FileTable by name ascending or by size descending and
 * shows a pass counter on the status line. Load fills the table and numbers the rows, and Column
 * reads one value from each row afterwards, so a test can follow where every row went. Small
 * tables are tried in each order they can have, and larger random ones are compared with
 * SortByGapOnePasses, a plain version of the same passes. That comparison includes the order of
 * equal keys, so a change of algorithm has to keep it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "drive/StopRequest.h"
#include "selection/FileEnumeration.h"
#include "support/SelectionFixtures.h"
#include "support/ShellFakes.h"

namespace {

// A size that makes a directory's row: one with a size of its own, which
// sorts as 0 bytes.
constexpr std::int64_t Dir = -1;

// Rows carry their starting position in their stamp's year, to follow them.
void Load(ProgramState& state, const std::vector<std::string>& names, const std::vector<std::int64_t>& sizes) {
  // The longer list sets the number of rows. Where the other runs out, the name is "N" or the size
  // 0, so a test passes an empty list for the key it does not use.
  state.Command.FileTable.resize(std::max(names.size(), sizes.size()));
  for (int i = 0; i < static_cast<int>(state.Command.FileTable.size()); ++i) {
    FileRow& row = state.Command.FileTable[static_cast<std::size_t>(i)];
    row.Name = i < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(i)] : "N";
    const std::int64_t size = i < static_cast<int>(sizes.size()) ? sizes[static_cast<std::size_t>(i)] : 0;
    row.Directory = size == Dir;
    // The 4096 must not count in the sort: a sort that used it would put the directory before
    // small files and fail the tests.
    row.Size = size == Dir ? 4096 : size;
    row.Stamp.Year = static_cast<std::int16_t>(i);
    // Taken modulo 60 to stay in the range of a minute. It is a second field that has to travel
    // with the row.
    row.Stamp.Minute = static_cast<std::int8_t>(i % 60);
  }
}

template <typename T>
std::vector<T> Column(const ProgramState& state, T (*value)(const FileRow&)) {
  std::vector<T> values;
  for (const FileRow& row : state.Command.FileTable) values.push_back(value(row));
  return values;
}
std::string Name(const FileRow& row) { return row.Name; }
int Position(const FileRow& row) { return row.Stamp.Year; }
int Minute(const FileRow& row) { return row.Stamp.Minute; }
// The size as the sort has to see it, with a directory as 0.
std::int64_t Value(const FileRow& row) { return row.Directory ? 0 : row.Size; }

TEST(SortFileTableTest, FourNamesTheOldPassesLeftUnsortedEndInOrder) {
  ShellRig rig;
  Load(rig.state, {"C", "A", "D", "B"}, {});
  SortFileTable(rig.state, SortKey::Name);
  // The rows start as C, A, D, B at positions 0 to 3, so in order they come from positions 1, 3,
  // 0, 2.
  EXPECT_EQ(Column(rig.state, Name), (std::vector<std::string>{"A", "B", "C", "D"}));
  // Rows move whole.
  EXPECT_EQ(Column(rig.state, Position), (std::vector<int>{1, 3, 0, 2}));
  EXPECT_EQ(Column(rig.state, Minute), (std::vector<int>{1, 3, 0, 2}));
  EXPECT_EQ(HeadlessConsole::Text(rig.console.screen, 23, 60, 3), " 4 ");
  EXPECT_EQ(rig.console.screen.At(23, 60).attr, 4 * 16 + 14);
}

TEST(SortFileTableTest, EveryPermutationEndsSortedByEitherKey) {
  const std::vector<std::vector<std::string>> names{
      {"A", "B", "C", "D", "E"},
      {"A", "B", "B", "C", "C"},
      {"AB", "A", "\xC8", "Z", "B"},  // bytes unsigned, a prefix first
  };
  for (std::vector<std::string> values : names) {
    // next_permutation stops after the last order in sequence, so it has to start from the first
    // to visit them all. Five different names give 120 orders, and A, B, B, C, C gives 30.
    std::sort(values.begin(), values.end());
    do {
      ShellRig rig;
      Load(rig.state, values, {});
      SortFileTable(rig.state, SortKey::Name);
      const auto sorted = Column(rig.state, Name);
      // The bytes are compared as unsigned because a plain char may be signed, which would put
      // \xC8 before A instead of after Z.
      EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(),
                                 [](const std::string& a, const std::string& b) {
                                   return std::lexicographical_compare(
                                       a.begin(), a.end(), b.begin(), b.end(),
                                       [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
                                 }))
          << ::testing::PrintToString(values);
      // Being in order is not enough: comparing both lists sorted shows that no name was lost or
      // doubled.
      auto sortedIn = values, sortedOut = sorted;
      std::sort(sortedIn.begin(), sortedIn.end());
      std::sort(sortedOut.begin(), sortedOut.end());
      EXPECT_EQ(sortedIn, sortedOut);
    } while (std::next_permutation(values.begin(), values.end()));
  }
  // 4294967296 is 2 to the power of 32 and would become 0 if a size were cut to 32 bits.
  const std::vector<std::vector<std::int64_t>> sizes{
      {1, 20, 300, 4000, Dir},
      {7, 7, 2, 2, 9},
      {5, 1, 3, 2},
      {0, Dir, 10000000000, 4294967296, 1},  // past 32 bits; a directory sorts with the empty file
  };
  for (std::vector<std::int64_t> values : sizes) {
    std::sort(values.begin(), values.end());
    do {
      ShellRig rig;
      Load(rig.state, {}, values);
      SortFileTable(rig.state, SortKey::Size);
      const auto sorted = Column(rig.state, Value);
      EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), std::greater<>())) << ::testing::PrintToString(values);
    } while (std::next_permutation(values.begin(), values.end()));
  }
}

// This holds for tables that are already in order. Otherwise an exchange over a wide gap may carry
// a row past its equals, which the last test covers.
TEST(SortFileTableTest, EqualKeysAreNeverExchanged) {
  ShellRig rig;
  Load(rig.state, {"SAME", "SAME", "SAME", "SAME", "SAME", "SAME", "SAME"}, {9, 9, 9, 9, 9, 9, 9});
  SortFileTable(rig.state, SortKey::Name);
  EXPECT_EQ(Column(rig.state, Position), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  SortFileTable(rig.state, SortKey::Size);
  EXPECT_EQ(Column(rig.state, Position), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  // A directory and an empty file are equal keys too.
  Load(rig.state, {}, {Dir, 0, Dir, 0});
  SortFileTable(rig.state, SortKey::Size);
  EXPECT_EQ(Column(rig.state, Position), (std::vector<int>{0, 1, 2, 3}));
  // A sorted table with equal neighbours keeps them in place.
  Load(rig.state, {"A", "B", "B", "C"}, {});
  SortFileTable(rig.state, SortKey::Name);
  EXPECT_EQ(Column(rig.state, Position), (std::vector<int>{0, 1, 2, 3}));
}

TEST(SortFileTableTest, PassCounterShowsTheLastPass) {
  // One row makes passes with nothing to compare and shows 1; a gap-1 pass shows the count.
  for (int count : {1, 2, 50}) {
    ShellRig rig;
    std::vector<std::string> names;
    // The names run downwards, so the table starts in reverse order. Starting at 1000 keeps the
    // numbers at four digits, so that text order and number order agree.
    for (int i = count; i >= 1; --i) names.push_back("F" + std::to_string(1000 + i));
    Load(rig.state, names, {});
    SortFileTable(rig.state, SortKey::Name);
    // The width is the digits and a blank on either side, so 50 is read as 4 columns.
    EXPECT_EQ(HeadlessConsole::Text(rig.console.screen, 23, 60, 2 + std::to_string(count).size()),
              " " + std::to_string(count) + " ");
    const auto sorted = Column(rig.state, Name);
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end())) << count;
  }
}

TEST(SortFileTableTest, EveryPassIsACheckPointWithItsCounterOnTheScreen) {
  // The check point is where the console sends the screen during long work:
  // each pass's counter is on the screen when it is passed.
  ShellRig rig;
  std::vector<std::string> names;
  for (int i = 200; i >= 1; --i) names.push_back("F" + std::to_string(1000 + i));
  Load(rig.state, names, {});
  struct Seen {
    const Screen* screen;
    std::vector<std::string> counters;
  } seen{&rig.console.screen, {}};
  // The watcher is a plain function with a context pointer, so the lambda captures nothing and
  // gets at the list through that pointer.
  const CheckPointWatcher previous = SetCheckPointWatcher(
      {[](void* context) {
         Seen& s = *static_cast<Seen*>(context);
         s.counters.push_back(HeadlessConsole::Text(*s.screen, 23, 60, 5));
       },
       &seen});
  SortFileTable(rig.state, SortKey::Name);
  // The watcher has to be put back before the test ends, since its context points to a local
  // variable.
  SetCheckPointWatcher(previous);
  ASSERT_GE(seen.counters.size(), 5u);
  // The last passes have gap 1, and they show the number of rows.
  EXPECT_EQ(seen.counters.back(), " 200 ");
  // The counter climbs pass by pass.
  EXPECT_NE(seen.counters.front(), seen.counters.back());
  // stoi skips the blank in front and stops at the one behind. Equal neighbours are allowed, so
  // the counter may repeat but not fall.
  EXPECT_TRUE(std::is_sorted(seen.counters.begin(), seen.counters.end(), [](const std::string& a, const std::string& b) {
    return std::stoi(a) < std::stoi(b);
  }));
}

}  // namespace

namespace {

// The passes the table had before: shrinking gaps, then gap-1 passes until
// one exchanges nothing.
void SortByGapOnePasses(std::vector<FileRow>& table, SortKey key) {
  const int count = static_cast<int>(table.size());
  // Brings g down to 2 or less so that the first gap is a large part of the table. For 50 rows g
  // goes from 25 to about 1.97; the first pass raises it to 2.48, and 50 / 2.48 rounds to a gap of
  // 20. Gaps of 16, 13 and 10 follow.
  double g = count / 2.0;
  while (g > 2) g /= 1.2599211;
  int gap = 0;
  bool exchanged = false;
  do {
    // Once the gap is 1 it has to stay there, because a growing g would soon round it to 0 and
    // compare each row with itself. One step divides the quotient by about 1.26, so it cannot jump
    // from 2 past 1.
    if (gap != 1) {
      g *= 1.2599211;
      gap = static_cast<int>(std::nearbyint(count / g));
    }
    exchanged = false;
    for (int i = 0; i + gap < count; ++i) {
      FileRow& a = table[static_cast<std::size_t>(i)];
      FileRow& b = table[static_cast<std::size_t>(i + gap)];
      // Both comparisons are strict, so equal keys are not exchanged. That also ends the loop,
      // which would go on for ever if equal neighbours counted as an exchange.
      if (key == SortKey::Size ? Value(a) < Value(b) : a.Name > b.Name) {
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
  // The generator has a fixed seed, so each run makes the same 40 tables of 50 to 449 rows, by
  // name in even rounds and by size in odd ones.
  for (int round = 0; round < 40; ++round) {
    const SortKey key = round % 2 ? SortKey::Size : SortKey::Name;
    const int count = 50 + static_cast<int>(random() % 400);
    std::vector<std::string> names;
    std::vector<std::int64_t> sizes;
    for (int i = 0; i < count; ++i) {
      names.push_back(std::string(1, static_cast<char>('A' + random() % 6)));
      const std::int64_t size = random() % 7;
      // Sizes 0 to 5 stay and 6 becomes a directory, so directories and empty files mix as equal
      // keys.
      sizes.push_back(size == 6 ? Dir : size);
    }
    ShellRig rig;
    Load(rig.state, names, sizes);
    // Copied before the sort, so that both versions start from the same order.
    std::vector<FileRow> expected(rig.state.Command.FileTable.begin(), rig.state.Command.FileTable.end());
    SortByGapOnePasses(expected, key);
    SortFileTable(rig.state, key);
    // Starting positions are compared instead of keys, because two rows with equal keys in swapped
    // places would look the same by key.
    EXPECT_EQ(Column(rig.state, Position), [&] {
      std::vector<int> positions;
      for (const FileRow& row : expected) positions.push_back(Position(row));
      return positions;
    }()) << "round " << round;
  }
}
