#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

// The DOS code pages a FAT short name may be written in, against Unicode.
enum class OemCodePage { Cp437, Cp850 };

// "437" or "850"; nullopt for any other text.
std::optional<OemCodePage> ParseCodePage(std::string_view text);

// The character of a byte of 0x80 and up; bytes below stand for themselves.
char32_t OemToUnicode(OemCodePage page, std::uint8_t code);

// A letter in the other case, where Latin, Greek and Cyrillic letters have
// one (as a name compare in either letter case needs them); every other
// character stays.
char32_t UpperLetter(char32_t c);
char32_t LowerLetter(char32_t c);
