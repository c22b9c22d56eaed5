#pragma once
#include <string>

// A number as the program writes it into texts: a blank (or the minus sign)
// before the digits and one blank after them.
std::string NumberText(long long value);

// The digits with a comma between every group of three from the right
// (1,234,567), the minus sign before them; no blanks.
std::string GroupedNumber(long long value);
