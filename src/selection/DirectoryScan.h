#pragma once

struct ProgramState;

// Lists every directory of CurrentDrive into DirectoryTable ("\" first, then
// paths ending in a backslash, breadth-first); ScanFailed on failure.
void ScanDirectories(ProgramState& state);
