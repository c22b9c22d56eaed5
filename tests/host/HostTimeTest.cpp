#include "host/HostTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace {

// The process's zone for one test, the one before restored after it.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneScope() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

std::int64_t Utc(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return static_cast<std::int64_t>(timegm(&t));
}

TEST(HostTimeTest, LocalTimesEitherSideOfAClockChange) {
  ZoneScope berlin("Europe/Berlin");
  struct Case {
    DosTime local;
    std::int64_t utc;
  };
  const Case cases[] = {
      {{2026, 3, 29, 1, 59, 58}, Utc(2026, 3, 29, 0, 59, 58)},    // the last of winter time
      {{2026, 3, 29, 3, 0, 0}, Utc(2026, 3, 29, 1, 0, 0)},        // the first of summer time
      {{2026, 3, 29, 2, 30, 0}, Utc(2026, 3, 29, 1, 30, 0)},      // an hour that never comes: as 03:30
      {{2026, 10, 25, 1, 59, 58}, Utc(2026, 10, 24, 23, 59, 58)},  // summer time
      {{2026, 10, 25, 2, 30, 0}, Utc(2026, 10, 25, 0, 30, 0)},     // an hour that comes twice: the first
      {{2026, 10, 25, 3, 0, 0}, Utc(2026, 10, 25, 2, 0, 0)},       // winter time again
      {{1996, 7, 1, 12, 0, 0}, Utc(1996, 7, 1, 10, 0, 0)},
      {{1980, 1, 1, 0, 0, 0}, Utc(1979, 12, 31, 23, 0, 0)},
      {{2024, 2, 30, 8, 0, 0}, Utc(2024, 3, 1, 7, 0, 0)},  // past the month's end: on into the next
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HostSecondsOf(c.local), c.utc) << c.local.month << "/" << c.local.day << " " << c.local.hour;
  }
  // Every minute of the days around both changes reads back as it was
  // given, but for the hour that never comes.
  for (const std::int64_t start : {Utc(2026, 3, 28, 0, 0, 0), Utc(2026, 10, 24, 0, 0, 0)}) {
    for (std::int64_t t = start; t < start + 3 * 86400; t += 60) {
      const DosTime local = DosTimeOf(t);
      EXPECT_EQ(DosTimeOf(HostSecondsOf(local)), local) << t;
    }
  }
}

TEST(HostTimeTest, AgreesWithMktimeAcrossYearsAndZones) {
  for (const char* zone : {"Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "UTC"}) {
    ZoneScope scope(zone);
    for (int year : {1980, 1999, 2026, 2107}) {
      for (int day = 1; day <= 365; ++day) {
        for (int minute = 0; minute < 24 * 60; minute += 30) {
          const DosTime local{year, 1, day, minute / 60, minute % 60, 0};
          std::tm t{};
          t.tm_year = year - 1900;
          t.tm_mday = day;
          t.tm_hour = minute / 60;
          t.tm_min = minute % 60;
          t.tm_isdst = -1;
          const std::int64_t expected = static_cast<std::int64_t>(std::mktime(&t));
          // Where an hour comes twice mktime's choice depends on its own
          // history: the same wall-clock time, its first coming.
          const std::int64_t got = HostSecondsOf(local);
          if (got != expected) {
            EXPECT_TRUE(got < expected && DosTimeOf(got) == DosTimeOf(expected))
                << zone << " " << year << " day " << day << " " << minute;
          }
        }
      }
    }
  }
}

TEST(HostTimeTest, ADrivesKeptConversionsAnswerEachTimeAsTheZoneDoes) {
  ZoneScope berlin("Europe/Berlin");
  LocalTimes times;
  // Runs of one moment, then moments either side of a clock change, each
  // asked for twice in a row and again later.
  const std::int64_t change = Utc(2026, 10, 25, 1, 0, 0);
  const std::vector<std::int64_t> moments = {change - 1, change - 1, change, change + 1, change - 1,
                                             change - 3600, change + 3600, change + 3600, 315532800, change};
  for (const std::int64_t t : moments) {
    EXPECT_EQ(times.DosTimeOf(t), DosTimeOf(t)) << t;
    const DosTime local = DosTimeOf(t);
    EXPECT_EQ(times.HostSecondsOf(local), HostSecondsOf(local)) << t;
  }
}

}  // namespace
