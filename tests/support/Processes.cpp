/*
 * Takes a snapshot of the machine's processes from /proc and filters it by parent or by process
 * group. Each query reads /proc afresh, so two calls may see different processes.
 */
#include "support/Processes.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

std::vector<ProcessInfo> Processes() {
  std::vector<ProcessInfo> found;
  std::error_code error;
  // With the error code given, a /proc that cannot be opened yields an empty list instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name is in parentheses and may hold anything.
    const std::size_t close = text.rfind(')');
    // A process may end between the listing and the read; its text is then empty and it is
    // skipped.
    if (close == std::string::npos) continue;
    // For "42 (a) b) S 1 42" the text after the last parenthesis gives state S, parent 1 and group
    // 42.
    std::istringstream rest(text.substr(close + 1));
    ProcessInfo info;
    info.pid = static_cast<pid_t>(std::stol(name));
    if (rest >> info.state >> info.parent >> info.group) found.push_back(info);
  }
  return found;
}

std::vector<ProcessInfo> ChildrenOf(pid_t parent) {
  std::vector<ProcessInfo> children;
  for (const ProcessInfo& info : Processes())
    if (info.parent == parent) children.push_back(info);
  return children;
}

int LiveMembers(pid_t group) {
  int live = 0;
  for (const ProcessInfo& info : Processes())
    if (info.group == group && info.state != 'Z') ++live;
  return live;
}
