#include "selection/DirectoryPicker.h"

#include "lists/FlagPicker.h"
#include "selection/DirectoryScan.h"
#include "selection/DriveLetterPrompt.h"
#include "shell/CommandAbandoned.h"
#include "shell/ProgramState.h"
#include "shell/StatusLine.h"

void PickSourceDirectories(ProgramState& state) {
  // A drive error during the check or the scan can be cured by the user.
  state.OfferRetry = true;
  CheckDriveReady(state);
  ScanDirectories(state);
  state.OfferRetry = false;
  if (state.ScanFailed) throw CommandAbandoned{};

  ClearWorkArea(state);
  if (state.DirectoryCount <= 1) {
    state.SourcePathList.fill({});
    state.SourcePathList[0] = "\\";
    state.SourcePathCount = 1;
    return;
  }

  ShowStatus(state, "Use SPACE BAR to flag a single directory. <Enter> to quit.");
  int rows = 10;
  std::string flags;
  FlagPicker(state.console, 6, 21, 15, 0, 2, 0, state.DirectoryCount, rows, 45,
             state.DirectoryTable, flags);

  state.SourcePathList.fill({});
  state.SourcePathCount = 0;
  for (int i = 0; i < state.DirectoryCount; ++i) {
    if (flags[static_cast<std::size_t>(i)] != '1') continue;
    std::string path = state.DirectoryTable[static_cast<std::size_t>(i)];
    path.erase(path.find_last_not_of(' ') + 1);
    state.SourcePathList[static_cast<std::size_t>(state.SourcePathCount++)] = path;
  }
  if (state.SourcePathCount == 0) throw CommandAbandoned{};
}
