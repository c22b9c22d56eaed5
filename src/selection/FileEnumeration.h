#pragma once

struct ProgramState;

// Builds FileTable over DriveList, SourcePathList and PatternList, counts and
// totals it, logs unlocated patterns during a transfer, and sorts it.
void EnumerateFiles(ProgramState& state);

enum class SortKey { Name = 1, Size = 2 };
void SortFileTable(ProgramState& state, SortKey key);
