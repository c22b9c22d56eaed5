#pragma once
#include <cstdint>
#include <string>

struct ProgramState;

// Bytes a diskette of each size is taken to hold.
inline constexpr int Capacity360K = 360000;
inline constexpr int Capacity720K = 720000;
inline constexpr int Capacity1Point2Meg = 1500000;

// Diskettes needed for the total: the whole quotient plus one, so an exact
// multiple counts one more.
int DisketteCount(std::int64_t total, std::int64_t capacity);

// The total right-aligned in ten characters with a comma between groups of
// three digits; a total that needs more room in full behind a percent sign.
std::string FormatTotal(std::int64_t total);

// Shows the total of the FileTable and the diskettes of each size it needs
// in the work area.
void ShowDisketteEstimate(ProgramState& state);
