#include "selection/DirectoryScan.h"

#include "dos/TreeReader.h"
#include "lists/Pause.h"
#include "shell/ErrorTrap.h"
#include "shell/ProgramState.h"
#include "shell/StatusLine.h"

namespace {

constexpr int EntryLength = 50;

}  // namespace

void ScanDirectories(ProgramState& state) {
  auto& table = state.DirectoryTable;
  table.fill({});
  state.ScanFailed = false;
  int count = static_cast<int>(table.size());
  int status = 0;
  const std::string drive = state.CurrentDrive;
  ShowStatus(state, "Working ...");
  Trapped(state, [&] {
    // A retry starts the walk afresh over a freshly prepared table.
    table.fill(std::string(EntryLength, ' '));
    count = static_cast<int>(table.size());
    status = 0;
    ReadDirectoryTree(state.dos, table.data(), count, drive, status);
  });
  if (status != 0) {
    state.ScanFailed = true;
    ShowMessage(state, "Error reading directory information.", 3);
    ClearStatus(state);
    return;
  }
  table[0] = "\\";
  state.DirectoryCount = count;
  for (int i = 1; i < count; ++i) {
    std::string& path = table[static_cast<std::size_t>(i)];
    path.erase(path.find_last_not_of(' ') + 1);
    if (!path.empty()) path.pop_back();  // the terminating character 0
    path += '\\';
  }
  ClearStatus(state);
}
