#include "shell/NumberText.h"

std::string NumberText(long long value) {
  return (value < 0 ? "-" + std::to_string(-value) : " " + std::to_string(value)) + " ";
}

std::string SizeText(long long value) { return " " + std::to_string(value); }
