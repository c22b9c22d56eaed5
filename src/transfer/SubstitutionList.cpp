#include "transfer/SubstitutionList.h"

#include <string>

#include "shell/ErrorTrap.h"
#include "shell/ProgramState.h"

static_assert(SubstitutionListCapacity == std::tuple_size_v<decltype(ProgramState::PatternList)>);

bool SubstitutionListExists(ProgramState& state, std::string_view name) {
  const std::string terminated = std::string(name) + '\0';
  return Trapped(state, [&] { return state.dos.FileExists(terminated); }) == 0;
}

bool ReadSubstitutionList(ProgramState& state, std::string_view name) {
  ArmErrorTrap(state);
  const std::string path(name);
  const std::unique_ptr<TextFileReader> list = Trapped(state, [&] { return state.dos.OpenTextFile(path); });
  int count = 0;
  bool cut = false;
  std::string line;
  while (Trapped(state, [&] { return list->ReadLine(line); })) {
    line.erase(line.find_last_not_of(' ') + 1);
    if (line.empty()) break;
    if (count == SubstitutionListCapacity) {
      cut = true;
      break;
    }
    state.PatternList[static_cast<std::size_t>(count++)] = line;
  }
  state.PatternCount = count;
  return cut;
}
