#include "shell/ProgramState.h"

void ProgramState::ResetCommandState() {
  SubstitutionMode = false;
  LocateMode = false;
  NamesOnly = false;
  TotalBytes = 0;
  FileCount = 0;
  NonDirectoryCount = 0;
  PatternCount = 0;
  DisketteNumber = 0;
  attemptCount = 0;
  ExclusionText.clear();
  okToBegin = 0;
  transfer = TransferSettings{};

  // A count left over from the last command would point into emptied
  // tables; a big tree's tables give their memory back.
  PatternList.clear();
  PatternList.shrink_to_fit();
  DirectoryTable.clear();
  DirectoryTable.shrink_to_fit();
  DirectoryCount = 0;
  ScanFailed = false;
  validDriveList.fill({});
  DriveList.fill({});
  DriveCount = 0;
  CurrentDrive.clear();
  FileTable.clear();
  FileTable.shrink_to_fit();
  SourcePathList.clear();
  SourcePathList.shrink_to_fit();
  SourcePathCount = 0;

  ErrorLog.reset();
}
