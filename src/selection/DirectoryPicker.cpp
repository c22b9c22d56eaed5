#include "selection/DirectoryPicker.h"

#include <span>
#include <vector>

#include "drive/DosName.h"
#include "lists/FlagPicker.h"
#include "lists/PathCut.h"
#include "selection/DirectoryScan.h"
#include "shell/CommandAbandoned.h"
#include "shell/ProgramState.h"
#include "shell/StatusLine.h"

namespace {

constexpr int PickerWidth = 45;
constexpr int PlainPanel = 0;  // the list box's frame style

}  // namespace

void PickSourceDirectories(ProgramState& state) {
  if (!CheckAndScanDrive(state)) throw CommandAbandoned{};

  ClearWorkArea(state);
  if (state.Command.DirectoryTable.size() <= 1) {
    state.Command.SourcePathList.assign(1, "\\");
    return;
  }

  ShowStatus(state, "Use SPACE BAR to flag a single directory. <Enter> to quit.");
  std::string flags;
  const std::span<const std::string> table(state.Command.DirectoryTable);
  // With --dos-limits paths of 49 characters at most are shown whole; a deeper
  // one is cut so that its own name stays in the window.
  std::vector<std::string> shown;
  if (!state.DosLimits) {
    shown.reserve(table.size());
    for (const std::string& path : table) shown.push_back(CutPathToFit(path, PickerWidth));
  }
  ListGeometry window{.top = 6, .left = 21, .rows = 10, .width = PickerWidth};
  FlagPicker(state.Console, window, {.text = 15, .frame = 0, .background = 2}, PlainPanel,
             state.DosLimits ? table : std::span<const std::string>(shown), flags);

  state.Command.SourcePathList.clear();
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (flags[i] != '1') continue;
    state.Command.SourcePathList.push_back(WithoutTrailingBlanks(table[i]));
  }
  if (state.Command.SourcePathList.empty()) throw CommandAbandoned{};
}
