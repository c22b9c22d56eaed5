#pragma once
#include <string_view>

struct ProgramState;

// Menu item 5: gives the matching files of one directory a new date and time.
void Stamp(ProgramState& state);

// The answers the command accepts: "mm/dd/yy" with a year 80..99, a month
// 1..12 and a day 1..31; "hh:mm" with an hour 0..23 and minutes 0..59. Every
// digit position must hold a digit.
bool ValidStampDate(std::string_view date);
bool ValidStampTime(std::string_view time);
