#pragma once
#include <string>
#include <string_view>

// The text with a..z made A..Z and every other character kept, whatever the
// locale says (the dos layer's UpperAscii, under the shell's name).
std::string UpperCase(std::string_view text);
