#include "host/HostTime.h"

#include <ctime>

DosTime DosTimeOf(std::int64_t hostSeconds) {
  const std::time_t t = static_cast<std::time_t>(hostSeconds);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return {};
  const int year = local.tm_year + 1900;
  if (year < 1980) return {};
  if (year > 2107) return {2107, 12, 31, 23, 59, 58};
  return {year, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, (local.tm_sec > 59 ? 59 : local.tm_sec) / 2 * 2};
}

std::int64_t HostSecondsOf(const DosTime& time) {
  std::tm local{};
  local.tm_year = time.year - 1900;
  local.tm_mon = time.month - 1;
  local.tm_mday = time.day;
  local.tm_hour = time.hour;
  local.tm_min = time.minute;
  local.tm_sec = time.second;
  local.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&local));
}

DosTime DosNow() { return DosTimeOf(static_cast<std::int64_t>(std::time(nullptr))); }
