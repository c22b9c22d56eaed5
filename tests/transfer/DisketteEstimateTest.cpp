/*
 * Checks the diskette count and the printed total at the values where their results change, and
 * with totals beyond 32 bits.
 */
#include <gtest/gtest.h>

#include "transfer/DisketteEstimate.h"

TEST(DisketteEstimateTest, CountsTheWholeQuotientPlusOne) {
  // A total that fills a diskette exactly already counts one more: 359999 / 360000 + 1 = 1, but
  // 360000 / 360000 + 1 = 2.
  const struct {
    std::int64_t total;
    int k360, k720, meg;
  } cases[] = {
      {0, 1, 1, 1}, {359999, 1, 1, 1}, {360000, 2, 1, 1}, {1000000, 3, 2, 1}, {1500000, 5, 3, 2},
      // Host files pass 32 bits.
      {4294967296, 11931, 5966, 2864}, {5000000000, 13889, 6945, 3334},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.total);
    EXPECT_EQ(DisketteCount(c.total, Capacity360K), c.k360);
    EXPECT_EQ(DisketteCount(c.total, Capacity720K), c.k720);
    EXPECT_EQ(DisketteCount(c.total, Capacity1Point2Meg), c.meg);
  }
}

TEST(DisketteEstimateTest, FormatsTheTotalInTenCharactersWithGroupCommas) {
  // 99,999,999 fills the ten characters; a longer number is shown whole behind a "%" instead of
  // being cut.
  const struct {
    std::int64_t total;
    const char* shown;
  } cases[] = {
      {0, "         0"},          {999, "       999"},        {1000, "     1,000"},
      {1234567, " 1,234,567"},    {99999999, "99,999,999"},   {100000000, "%100,000,000"},
      {2147483647, "%2,147,483,647"}, {4294967296, "%4,294,967,296"}, {5000000000, "%5,000,000,000"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatTotal(c.total), c.shown) << c.total;
}
