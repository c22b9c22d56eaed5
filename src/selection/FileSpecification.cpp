/*
 * Fills and applies the command's file filters, PatternList and ExclusionText in ProgramState.
 */
#include "selection/FileSpecification.h"

#include "shell/ProgramState.h"
#include "shell/StatusLine.h"

void AskFileSpecification(ProgramState& state) {
  ShowStatus(state, "Enter file specification: ");
  state.Command.PatternList.assign(1, ReadField(state, 12, 43));
}

bool IsExcluded(const ProgramState& state, std::string_view nameField) {
  // An empty text is found at position 0 of any field, so without the first test every file would
  // be excluded.
  return !state.Command.ExclusionText.empty() && nameField.find(state.Command.ExclusionText) != std::string_view::npos;
}
