#include "host/HostTime.h"

#include <ctime>

DosTime DosTimeOf(std::int64_t hostSeconds) { return DosRangeOf(LocalTimeOf(hostSeconds)); }

namespace {

// The local zone's offset from UTC at a moment. localtime_r reads the zone
// once, where mktime looks at /etc/localtime again on every call.
long OffsetAt(std::time_t t) {
  std::tm local{};
  return localtime_r(&t, &local) == nullptr ? 0 : local.tm_gmtoff;
}

}  // namespace

std::int64_t HostSecondsOf(const DosTime& time) {
  std::tm wall{};
  wall.tm_year = time.year - 1900;
  wall.tm_mon = time.month - 1;
  wall.tm_mday = time.day;
  wall.tm_hour = time.hour;
  wall.tm_min = time.minute;
  wall.tm_sec = time.second;
  // The wall-clock time counted as if it were UTC, then moved by the
  // offset in force: that of the day before or of the day after, whichever
  // gives back the same wall-clock time. An hour that comes twice (clocks
  // put back) is its first coming; one that never comes (clocks put
  // forward) is read by the offset before the change, as mktime does.
  const std::time_t asUtc = timegm(&wall);
  const std::time_t before = asUtc - OffsetAt(asUtc - 86400), after = asUtc - OffsetAt(asUtc + 86400);
  const bool beforeHolds = OffsetAt(before) == asUtc - before, afterHolds = OffsetAt(after) == asUtc - after;
  if (afterHolds && (!beforeHolds || after < before)) return after;
  return before;
}

DosTime LocalTimes::DosTimeOf(std::int64_t hostSeconds) {
  if (!lastDos_ || lastDos_->first != hostSeconds) lastDos_.emplace(hostSeconds, ::DosTimeOf(hostSeconds));
  return lastDos_->second;
}

std::int64_t LocalTimes::HostSecondsOf(const DosTime& time) {
  if (!lastHost_ || lastHost_->first != time) lastHost_.emplace(time, ::HostSecondsOf(time));
  return lastHost_->second;
}

std::int64_t Nanoseconds(const timespec& t) { return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

std::int64_t TickOf(const struct stat& st) {
  return st.st_mtim.tv_nsec == 0 && st.st_ctim.tv_nsec == 0 ? 2000000000 : 20000000;
}
