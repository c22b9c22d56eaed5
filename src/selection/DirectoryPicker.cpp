#include "selection/DirectoryPicker.h"

#include <span>
#include <string_view>
#include <unordered_map>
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
constexpr std::string_view BranchHint = "+ flags a branch";

// Each directory's parent in the table ("\DOS\" for "\DOS\UTIL\", the
// root for "\DOS\"), -1 for the root. The walk is breadth-first, so a
// parent always stands before its children.
std::vector<int> ParentEntries(std::span<const std::string> table) {
  std::unordered_map<std::string_view, int> index;
  std::vector<int> parents(table.size(), -1);
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::string_view path = table[i];
    index.emplace(path, static_cast<int>(i));
    if (path.size() < 2) continue;
    const std::size_t cut = path.rfind('\\', path.size() - 2);
    if (cut == std::string_view::npos) continue;
    const auto parent = index.find(path.substr(0, cut + 1));
    if (parent != index.end()) parents[i] = parent->second;
  }
  return parents;
}

}  // namespace

void PickSourceDirectories(ProgramState& state, bool branchesAllowed) {
  if (!CheckAndScanDrive(state)) throw CommandAbandoned{};

  ClearWorkArea(state);
  state.Command.BranchList.clear();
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
  const std::vector<int> parents = branchesAllowed ? ParentEntries(table) : std::vector<int>{};
  ListGeometry window{.top = 6, .left = 21, .rows = 10, .width = PickerWidth};
  FlagPicker(state.Console, window, {.text = 15, .frame = 0, .background = 2}, PlainPanel,
             state.DosLimits ? table : std::span<const std::string>(shown), flags,
             {.allowed = branchesAllowed, .parents = parents, .hint = BranchHint});

  state.Command.SourcePathList.clear();
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (flags[i] == '1') state.Command.SourcePathList.push_back(WithoutTrailingBlanks(table[i]));
    if (flags[i] == '2') state.Command.BranchList.push_back(WithoutTrailingBlanks(table[i]));
  }
  if (state.Command.SourcePathList.empty() && state.Command.BranchList.empty()) throw CommandAbandoned{};
}
