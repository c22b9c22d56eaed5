#pragma once
#include <stdexcept>
#include <string>

// Why the program cannot start: a bad command line or drive mapping, or a
// terminal it cannot use. Each is one line on standard error after
// "korvane: " (the text), and the exit status its kind gives.
enum class StartupFailure : int {
  Terminal = 1,     // the terminal cannot be used
  CommandLine = 2,  // a bad argument or drive mapping
};

class StartupError : public std::runtime_error {
 public:
  StartupError(StartupFailure failure, const std::string& text) : std::runtime_error(text), failure(failure) {}
  int Status() const { return static_cast<int>(failure); }
  StartupFailure failure;
};
