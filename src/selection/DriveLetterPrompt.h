#pragma once
#include <string>

struct ProgramState;

// Asks for one drive (several while SubstitutionMode is on); fills DriveList,
// DriveCount and, for one drive, CurrentDrive - or abandons the command. It
// touches no disk and leaves the error trap armed as it was.
void AskDriveLetter(ProgramState& state);

// Touches the drive named by CurrentDrive so that a drive that is not ready
// reaches the error trap (quiet entry) here.
void CheckDriveReady(ProgramState& state);

// The same prompt over the drive letters given (upper case): the letter
// chosen, or 0 for Q or a letter not among them. It draws in the work area
// and leaves it so.
char AskOneOfDrives(ProgramState& state, const std::string& letters);
