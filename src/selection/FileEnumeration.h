#pragma once

struct ProgramState;

// Builds FileTable over DriveList, SourcePathList and PatternList, counts and
// totals it, logs unlocated patterns during a transfer (while the error log is
// open), and sorts it: by size, largest first, for a transfer, else by name.
// A match past Limits().fileRows (or one memory cannot hold, or a directory
// listing it cannot hold) stops the search and says so: with DosLimits in the
// log during a transfer, else on the status line; with growing tables on the
// status line, naming the limit and the drive, and in the log too during a
// transfer. Each directory is read once for all the patterns not found yet. In LocateMode and
// SubstitutionMode each drive is scanned afresh; a failed scan abandons the
// command.
void EnumerateFiles(ProgramState& state);

// Logs every pattern no search of the command has found (the search of a
// set's last diskette leaves that to its caller).
void ReportUnlocatedPatterns(ProgramState& state);

enum class SortKey { Name = 1, Size = 2 };

// Shrinking-gap passes over FileTable down to a gap of 1, showing each pass
// on the status line; a table they leave out of order is finished by a stable
// sort, as further gap-1 passes would finish it. Two rows of equal keys are
// never exchanged.
void SortFileTable(ProgramState& state, SortKey key);
