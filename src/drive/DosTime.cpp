/*
 * Converts host seconds to local calendar time, and that to the range and two-second steps of a
 * DOS stamp.
 */
#include "drive/DosTime.h"

#include <ctime>

DosTime LocalTimeOf(std::int64_t hostSeconds) {
  const std::time_t t = static_cast<std::time_t>(hostSeconds);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return {};
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

DosTime DosRangeOf(const DosTime& local) {
  if (local.year < 1980) return {};
  if (local.year > 2107) return {2107, 12, 31, 23, 59, 58};
  DosTime stamp = local;
  // A leap second is held to 59 first, since 60 is already even and would pass the rounding; it
  // becomes 58.
  stamp.second = (local.second > 59 ? 59 : local.second) / 2 * 2;
  return stamp;
}

DosTime LocalNow() { return LocalTimeOf(static_cast<std::int64_t>(std::time(nullptr))); }

DosTime DosNow() { return DosRangeOf(LocalNow()); }
