#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drive/Drive.h"
#include "fat/FatBootSector.h"

// The standard diskette formats of blank images.
enum class DisketteFormat { K360, K720, M1_2, M1_44, M2_88 };

// "360K", "720K", "1.2M", "1.44M", "2.88M" (either case); nullopt otherwise.
std::optional<DisketteFormat> ParseDisketteFormat(std::string_view text);
// The geometry of a freshly formatted diskette of the format.
FatGeometry DisketteGeometry(DisketteFormat format);

// A blank image of exactly the format's size: boot sector, two empty FATs,
// an empty root holding the label entry when a label is given; its serial
// number and the label's stamp from the clock.
std::vector<std::uint8_t> BlankImage(DisketteFormat format, const std::string& label);

// Writes a blank image to path, which must not exist yet (an existing file is
// never overwritten). False with a reason in error when that failed.
bool FormatImage(const std::string& path, DisketteFormat format, const std::string& label, std::string& error);
