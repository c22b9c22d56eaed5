#pragma once

struct ProgramState;

// Builds FileTable over DriveList, SourcePathList and PatternList, counts and
// totals it, logs unlocated patterns during a transfer (while the error log is
// open), and sorts it: by size, largest first, for a transfer, else by name.
// A 501st match stops the search at 500 rows and says so: in the log during a
// transfer, else on the status line. In LocateMode and SubstitutionMode each
// drive is scanned afresh; a failed scan abandons the command.
void EnumerateFiles(ProgramState& state);

enum class SortKey { Name = 1, Size = 2 };

// Shrinking-gap passes over FileTable, showing each pass on the status line;
// gap-1 passes go on until one exchanges nothing. Two rows of equal keys are
// never exchanged.
void SortFileTable(ProgramState& state, SortKey key);
