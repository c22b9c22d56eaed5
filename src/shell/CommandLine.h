#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/DriveMapping.h"

struct CommandLine {
  std::string tail;  // every argument joined by blanks, as typed
  std::vector<DriveMappingSpec> drives;
  std::string printer;  // "" none, a file, or "|command"
  bool dosLimits = false;  // the fixed DOS table capacities and messages
  bool catalogue = true;   // a catalogue on every diskette of a run
  std::optional<bool> verify;  // read back: onto diskettes unless told
  bool help = false;
  bool version = false;
};

// Whether a command line's text asks for no sweeps: NOSOUND anywhere in it,
// in any letter case, inside a word too.
bool AsksNoSound(std::string_view text);

// Throws StartupError (one clear line) on a bad command line.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// The text of --help.
std::string HelpText();

// The version as the title and --version show it: "v2.01".
std::string ProgramVersion();
