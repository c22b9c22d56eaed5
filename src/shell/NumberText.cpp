/*
 * Turns integers into decimal text, one form padded with blanks and one grouped by commas; no
 * state is kept.
 */
#include "shell/NumberText.h"

std::string NumberText(long long value) {
  return (value < 0 ? "-" + std::to_string(-value) : " " + std::to_string(value)) + " ";
}

std::string GroupedNumber(long long value) {
  const std::string digits = std::to_string(value < 0 ? -static_cast<unsigned long long>(value)
                                                      : static_cast<unsigned long long>(value));
  std::string grouped = value < 0 ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // The count of digits still to come decides: 1234567 gets commas before i = 1 and i = 4.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}
