#pragma once

struct ProgramState;

// Lists every directory of CurrentDrive into DirectoryTable ("\" first, then
// paths ending in a backslash, breadth-first); ScanFailed on failure.
void ScanDirectories(ProgramState& state);

// Checks CurrentDrive and scans its directories, with a retry offered for a
// drive error meanwhile; false when the scan failed (it has said so).
bool CheckAndScanDrive(ProgramState& state);
