#pragma once
#include <cstdint>

// A local date and time. A file's stamp holds it as DOS keeps it (years
// 1980..2107, seconds in steps of two); the clock shown to the user holds it
// as the calendar gives it.
struct DosTime {
  int year = 1980, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
  bool operator==(const DosTime&) const = default;
};

// Host time (seconds since the epoch) in the local zone, as the calendar
// gives it (a leap second is second 60); 01/01/80 00:00:00 where the zone
// cannot tell.
DosTime LocalTimeOf(std::int64_t hostSeconds);

// A local time as DOS keeps it: seconds in steps of two, earlier than 1980
// 01/01/80 00:00:00, later than 2107 the last moment of 2107.
DosTime DosRangeOf(const DosTime& local);

// The present moment as the calendar gives it (the clock the user sees).
DosTime LocalNow();
// The present moment as a DOS time stamp (the stamp of what is made now).
DosTime DosNow();
