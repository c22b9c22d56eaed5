#pragma once
#include <string>
#include <vector>

// One -d X:=PATH[,OPTION]... of the command line.
struct DriveMappingSpec {
  char letter = 0;                   // upper case
  std::string path;                  // host path as given
  std::vector<std::string> options;  // "removable", "label=NAME", "readonly", "format=1.44M", ...
};
