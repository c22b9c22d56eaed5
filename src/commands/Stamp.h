#pragma once
#include <string_view>

struct ProgramState;

// Menu item 5: gives the matching files of one directory a new date and time.
void Stamp(ProgramState& state);

// The answers the command accepts: "mm/dd/yy" with any two-digit year (80..99
// for 1980..1999, 00..79 for 2000..2079), a month
// 1..12 and a day 1..31; "hh:mm" with an hour 0..23 and minutes 0..59. Every
// digit position must hold a digit.
bool ValidStampDate(std::string_view date);
bool ValidStampTime(std::string_view time);
