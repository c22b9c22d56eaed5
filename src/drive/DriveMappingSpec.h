#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drive/StartupError.h"

// One -d X:=PATH[,OPTION]... of the command line.
struct DriveMappingSpec {
  char letter = 0;                   // upper case
  std::string path;                  // host path as given
  std::vector<std::string> options;  // "removable", "label=NAME", "readonly", "format=1.44M", "codepage=437", ...
};

// A mapping that cannot be made, and why, as standard error tells it.
inline StartupError BadMapping(const DriveMappingSpec& spec, const std::string& why) {
  return StartupError(StartupFailure::CommandLine, "-d " + std::string(1, spec.letter) + ":=" + spec.path + ": " + why);
}

// The kinds of drive a mapping makes.
enum class DriveKind { Directory, Image };

// One option of a mapping split at its first '=': the name, and the value of
// a "NAME=VALUE" one (views into the option's text).
struct DriveOption {
  std::string_view name;
  std::string_view value;
};

// The option when a drive of that kind takes it, or with no kind given when
// any kind does: the words removable (directories) and readonly (images),
// label= (both), format=, first= and codepage= (images), each as written here, in lower
// case. The command line and both kinds of drive check options by this one
// list.
inline std::optional<DriveOption> TakenOption(std::string_view text, std::optional<DriveKind> kind = std::nullopt) {
  struct Rule {
    std::string_view name;
    bool valued, directory, image;
  };
  static constexpr Rule Rules[] = {{"removable", false, true, true},
                                   {"label", true, true, true},
                                   {"readonly", false, false, true},
                                   {"format", true, false, true},
                                   {"first", true, false, true},
                                   {"codepage", true, false, true}};
  const std::size_t equals = text.find('=');
  const bool valued = equals != std::string_view::npos;
  const DriveOption option{text.substr(0, equals), valued ? text.substr(equals + 1) : std::string_view{}};
  for (const Rule& rule : Rules) {
    if (rule.name != option.name || rule.valued != valued) continue;
    if (!kind || (*kind == DriveKind::Directory ? rule.directory : rule.image)) return option;
  }
  return std::nullopt;
}
