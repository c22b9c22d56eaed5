#include "drive/DosTime.h"

#include <gtest/gtest.h>

TEST(DosTimeTest, StampsKeepTheDosRange) {
  struct Case {
    DosTime local, stamp;
  };
  const Case cases[] = {
      {{1979, 12, 31, 23, 59, 59}, {1980, 1, 1, 0, 0, 0}},  // before 1980: its first moment
      {{1901, 6, 15, 12, 30, 0}, {1980, 1, 1, 0, 0, 0}},
      {{1980, 1, 1, 0, 0, 0}, {1980, 1, 1, 0, 0, 0}},
      {{1980, 1, 1, 0, 0, 1}, {1980, 1, 1, 0, 0, 0}},        // seconds in steps of two
      {{1989, 3, 5, 9, 7, 31}, {1989, 3, 5, 9, 7, 30}},
      {{2016, 12, 31, 23, 59, 60}, {2016, 12, 31, 23, 59, 58}},  // a leap second
      {{2107, 12, 31, 23, 59, 59}, {2107, 12, 31, 23, 59, 58}},
      {{2108, 1, 1, 0, 0, 0}, {2107, 12, 31, 23, 59, 58}},  // after 2107: its last moment
      {{2150, 6, 15, 12, 30, 0}, {2107, 12, 31, 23, 59, 58}},
  };
  for (const Case& c : cases) EXPECT_EQ(DosRangeOf(c.local), c.stamp) << c.local.year << '-' << c.local.second;
}

TEST(DosTimeTest, TheClockShowsOddSecondsAndTheStampDoesNot) {
  // 2001-09-09 01:46:41 UTC; whatever the zone, the second stays 41.
  const DosTime local = LocalTimeOf(1000000001);
  EXPECT_EQ(local.second, 41);
  EXPECT_EQ(DosRangeOf(local).second, 40);
}
