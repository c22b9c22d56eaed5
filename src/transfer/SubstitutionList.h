#pragma once
#include <string_view>

struct ProgramState;

#include <string>

// What the log says when a list held more names than the PatternList takes.
std::string SubstitutionListCutText(const ProgramState& state);

// True when an ordinary file of that name exists (hidden and system files
// count as missing).
bool SubstitutionListExists(ProgramState& state, std::string_view name);

// Reads the list into PatternList: one name a line, trailing blanks dropped,
// up to the first empty line. Returns true when more names followed than the
// PatternList can hold (Limits().patterns); only the first ones are used.
bool ReadSubstitutionList(ProgramState& state, std::string_view name);
