#pragma once
#include <string_view>

struct ProgramState;

// The most names a list gives: the capacity of the PatternList.
inline constexpr int SubstitutionListCapacity = 500;

// What the log says when a list held more names than are used.
inline constexpr const char* SubstitutionListCutText = "Substitution list cut at 500 names.";

// True when an ordinary file of that name exists (hidden and system files
// count as missing).
bool SubstitutionListExists(ProgramState& state, std::string_view name);

// Reads the list into PatternList: one name a line, trailing blanks dropped,
// up to the first empty line. Returns true when more names followed than the
// list can hold; only the first ones are used.
bool ReadSubstitutionList(ProgramState& state, std::string_view name);
