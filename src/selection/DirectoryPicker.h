#pragma once

struct ProgramState;

// Lets the user flag source directories of CurrentDrive into SourcePathList,
// and with branchesAllowed whole branches (`+`) into BranchList, or abandons
// the command when nothing is flagged.
void PickSourceDirectories(ProgramState& state, bool branchesAllowed);
