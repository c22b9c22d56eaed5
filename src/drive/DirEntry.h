#pragma once
#include <cstdint>
#include <string>

// The record a directory search fills.
struct DirEntry {
  std::string Name = std::string(12, ' ');  // blank-padded to 12
  std::string DateText = "00/00/00";        // mm/dd/yy
  std::string TimeText = "00:00";           // hh:mm
  std::int64_t Size = 0;  // 64-bit: host files pass the 32 bits of a FAT entry
  std::int16_t Attribute = 0;
  std::int16_t Month = 0, Day = 0, Year = 0;  // Year is year - 1900
  std::int16_t Hour = 0, Minute = 0;
};

// A stamp's columns as a search shows them: "mm/dd/yy" and "hh:mm", each
// field the last two digits of its value.
inline std::string TwoDigits(int n) {
  const int v = ((n % 100) + 100) % 100;
  return std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
}
inline std::string StampDateText(int month, int day, int year) {
  return TwoDigits(month) + "/" + TwoDigits(day) + "/" + TwoDigits(year);
}
inline std::string StampTimeText(int hour, int minute) { return TwoDigits(hour) + ":" + TwoDigits(minute); }

// Attribute bits of a search mask and of entries.
namespace SearchAttributes {
constexpr int ReadOnly = 1;
constexpr int Hidden = 2;
constexpr int System = 4;
constexpr int VolumeLabel = 8;
constexpr int Directory = 16;
constexpr int Archive = 32;
}  // namespace SearchAttributes
