#include "selection/DirectoryScan.h"

#include <new>
#include <utility>
#include <vector>

#include "drive/DosName.h"
#include "dos/TreeReader.h"
#include "console/Pause.h"
#include "selection/DriveLetterPrompt.h"
#include "shell/ErrorTrap.h"
#include "shell/ModeScope.h"
#include "shell/ProgramState.h"
#include "shell/StatusLine.h"

namespace {

// The DOS table's prepared texts: a path and its character 0.
constexpr std::size_t EntryLength = DosTableLimits.pathLength + 1;
constexpr int Unselectable = -1;

// The DOS walk into 50 prepared texts of 50 characters; the status.
int ReadFixedTable(ProgramState& state, const std::string& drive) {
  auto& table = state.Command.DirectoryTable;
  const TreeRead read = Trapped(state, [&] {
    // A retry starts the walk afresh over a freshly prepared table.
    table.assign(static_cast<std::size_t>(DosTableLimits.directories), std::string(EntryLength, ' '));
    return ReadDirectoryTree(state.Dos, table, drive);
  });
  if (read.status != 0) return read.status;
  table.resize(static_cast<std::size_t>(read.count));
  table[0] = "\\";
  for (int i = 1; i < read.count; ++i) {
    std::string& path = table[static_cast<std::size_t>(i)];
    path = WithoutTrailingBlanks(path);
    if (!path.empty()) path.pop_back();  // the terminating character 0
    path += '\\';
  }
  return 0;
}

// A table that grows with the drive up to the cap of Limits(); the status.
int ReadGrowingTable(ProgramState& state, const std::string& drive) {
  const TableLimits& limits = state.Limits();
  std::vector<std::string> paths;
  const int status = Trapped(state, [&] {
    return ReadDirectoryTree(state.Dos, paths, drive, {static_cast<std::size_t>(limits.directories), limits.pathLength});
  });
  if (status != 0) return status;
  paths[0] = "\\";
  for (std::size_t i = 1; i < paths.size(); ++i) paths[i] += '\\';
  state.Command.DirectoryTable = std::move(paths);
  return 0;
}

// Why a scan failed, in words: the one DOS message, or with growing
// tables the limit that was met and the drive it was met on.
std::string FailureText(const ProgramState& state, int status, const std::string& drive) {
  if (state.DosLimits || status == Unselectable) return "Error reading directory information.";
  return "Drive " + drive.substr(0, 1) + ": has more than " + std::to_string(state.Limits().directories) +
         " directories; the scan stopped.";
}

}  // namespace

void ScanDirectories(ProgramState& state) {
  state.Command.DirectoryTable.clear();
  state.Command.ScanFailed = false;
  const std::string drive = state.Command.CurrentDrive;
  ShowStatus(state, "Working ...");
  int status = 0;
  std::string failure;
  try {
    status = state.DosLimits ? ReadFixedTable(state, drive) : ReadGrowingTable(state, drive);
    if (status != 0) failure = FailureText(state, status, drive);
  } catch (const std::bad_alloc&) {
    failure = "Out of memory scanning the directories of drive " + drive.substr(0, 1) + ":.";
  }
  if (!failure.empty()) {
    state.Command.DirectoryTable.clear();
    state.Command.ScanFailed = true;
    ShowMessage(state, failure, 3);
    ClearStatus(state);
    return;
  }
  ClearStatus(state);
}

bool CheckAndScanDrive(ProgramState& state) {
  // A drive not ready yet is something the user can cure.
  {
    ModeScope retry(state, {.OfferRetry = true});
    CheckDriveReady(state);
    ScanDirectories(state);
  }
  return !state.Command.ScanFailed;
}
