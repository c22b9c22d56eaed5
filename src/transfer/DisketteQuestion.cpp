/*
 * Asks for a change of diskette with a beep and one key, and words the prompt for a wrong
 * diskette.
 */
#include "transfer/DisketteQuestion.h"

#include "console/KeyCode.h"
#include "console/KeyReader.h"
#include "shell/ProgramState.h"
#include "shell/StatusLine.h"

bool DisketteGoesOn(ProgramState& state, const std::string& prompt) {
  AttentionBeep(state);
  const char key = [&] {
    // The scope ends with the lambda, so its setting covers this one question only.
    DisketteKeyScope answer(state.Console, Console::DisketteKeys::Pass);
    return AskOneKey(state, prompt);
  }();
  // Esc is the way out everywhere else, so here too.
  return key != 'Q' && key != 'q' && key != Key::Esc;
}

std::string OtherDisketteText(const Catalogue& set, const Catalogue& there, const std::string& wanted) {
  // Tested first, since a diskette number means something only within its own set.
  if (!SameSet(set, there)) return "This diskette is of another set; insert diskette " + wanted + " or [Q]uit.";
  return "This is diskette " + std::to_string(there.Diskette) + "; insert diskette " + wanted + " or [Q]uit.";
}
