#pragma once
#include <string>

#include "transfer/Catalogue.h"

struct ProgramState;

// A question at a change of diskette: the attention beep, the prompt on the
// status line and one key, which the diskette keys held back during the run
// may answer too. False for Q or Esc, the way out.
bool DisketteGoesOn(ProgramState& state, const std::string& prompt);

// The prompt again where the diskette put in for diskette `wanted` of the
// set is another: of another set, or another of this one.
std::string OtherDisketteText(const Catalogue& set, const Catalogue& there, const std::string& wanted);
