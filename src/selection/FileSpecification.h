#pragma once
#include <string_view>

struct ProgramState;

// Asks for the file specification and stores it as the one PatternList entry.
void AskFileSpecification(ProgramState& state);

// True when ExclusionText is not empty and occurs in the 12-character name field.
bool IsExcluded(const ProgramState& state, std::string_view nameField);
