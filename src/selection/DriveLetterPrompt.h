#pragma once

struct ProgramState;

// Asks for one drive (several while SubstitutionMode is on); fills DriveList,
// DriveCount and, for one drive, CurrentDrive - or abandons the command. It
// touches no disk and leaves the error trap armed as it was.
void AskDriveLetter(ProgramState& state);

// Touches the drive named by CurrentDrive so that a drive that is not ready
// reaches the error trap (quiet entry) here.
void CheckDriveReady(ProgramState& state);
