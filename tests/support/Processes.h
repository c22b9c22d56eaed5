#pragma once
#include <sys/types.h>

#include <vector>

// The processes of the machine as /proc shows them, for tests that must see
// what a command left running.
struct ProcessInfo {
  pid_t pid = 0;
  char state = '?';  // 'Z' for a zombie
  pid_t parent = 0;
  pid_t group = 0;
};
std::vector<ProcessInfo> Processes();
// The children of a process.
std::vector<ProcessInfo> ChildrenOf(pid_t parent);
// How many processes of the group still run (zombies not counted).
int LiveMembers(pid_t group);
