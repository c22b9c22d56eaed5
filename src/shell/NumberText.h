#pragma once
#include <string>

// A number as the program writes it into texts: a blank (or the minus sign)
// before the digits and one blank after them.
std::string NumberText(long long value);
