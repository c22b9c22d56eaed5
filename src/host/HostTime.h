#pragma once
#include <sys/stat.h>

#include <ctime>
#include <cstdint>
#include <optional>
#include <utility>

#include "drive/Drive.h"

// Host time stamps (seconds since the epoch) as DOS keeps them (DosRangeOf).
DosTime DosTimeOf(std::int64_t hostSeconds);

// The host time of a DOS date and time, read as local time (a day past the
// month's end runs on into the next month).
std::int64_t HostSecondsOf(const DosTime& time);

// The same conversions for one drive, the last of each kept: the many files
// of one moment (unpacked, copied or made together) ask the zone once.
class LocalTimes {
 public:
  DosTime DosTimeOf(std::int64_t hostSeconds);
  std::int64_t HostSecondsOf(const DosTime& time);

 private:
  std::optional<std::pair<std::int64_t, DosTime>> lastDos_;
  std::optional<std::pair<DosTime, std::int64_t>> lastHost_;
};

std::int64_t Nanoseconds(const timespec& t);

// A file system stamps changes from a clock that moves in ticks: a change in
// the tick of the times seen may leave them as they were. Where the times
// carry no fraction of a second the tick may be whole seconds (two on FAT).
std::int64_t TickOf(const struct stat& st);
