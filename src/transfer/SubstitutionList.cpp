/*
 * Reads a text file of names into the command's PatternList, replacing what was there, and reports
 * whether the limit cut it short.
 */
#include "transfer/SubstitutionList.h"

#include <string>

#include "drive/DosName.h"
#include "shell/ErrorTrap.h"
#include "shell/ProgramState.h"

std::string SubstitutionListCutText(const ProgramState& state) {
  return "Substitution list cut at " + std::to_string(state.Limits().patterns) + " names.";
}

bool SubstitutionListExists(ProgramState& state, std::string_view name) {
  const std::string terminated = std::string(name) + '\0';
  return Trapped(state, [&] { return state.Dos.FileExists(terminated); }) == FileResult::Done;
}

bool ReadSubstitutionList(ProgramState& state, std::string_view name) {
  ArmErrorTrap(state);
  const std::string path(name);
  const std::unique_ptr<TextFileReader> list = Trapped(state, [&] { return state.Dos.OpenTextFile(path); });
  const int capacity = state.Limits().patterns;
  state.Command.PatternList.clear();
  int count = 0;
  bool cut = false;
  std::string line;
  while (Trapped(state, [&] { return list->ReadLine(line); })) {
    // Trimming comes before the test, so a line of blanks ends the list as well.
    line = WithoutTrailingBlanks(line);
    if (line.empty()) break;
    // Tested only once a further name was read: with a limit of 10, ten names are not cut, an
    // eleventh is.
    if (count == capacity) {
      cut = true;
      break;
    }
    state.Command.PatternList.push_back(line);
    ++count;
  }
  return cut;
}
