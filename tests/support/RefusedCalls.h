#pragma once
#include <functional>
#include <utility>
#include <vector>

// Runs the function in a child process in which each of the system calls
// (by number) fails at once with its error, as on a kernel or file system
// that lacks it; gives the function's result (0..255), or -1 when the child
// could not be set up or did not end by itself.
int WithCallsRefused(const std::vector<std::pair<long, int>>& refused, const std::function<int()>& function);

// The same for one system call, refused only where its argument (by index)
// has the value given, as a call with certain flags.
int WithCallRefusedWhere(long call, int argument, unsigned value, int error, const std::function<int()>& function);
