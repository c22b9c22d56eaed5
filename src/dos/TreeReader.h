#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "dos/FileServices.h"

// Lists every directory of a drive breadth-first into the caller's prepared
// texts, whose lengths it never changes. count holds the capacity (number of
// prepared texts) on entry and the directories found, root included, on
// return. status selects extra attributes on entry (low byte 95, high byte
// 0..7: read-only, hidden, system directories found too) and holds the result
// on return: 0, -1 the drive did not become current, -2 capacity or a
// text's length exceeded. Entry 0 becomes "X:\" filled with characters 0;
// every other entry a path like \UTIL\OLD followed by one character 0.
// The current drive, its current directory and the open search stay as they
// were.
void ReadDirectoryTree(Dos& dos, std::string* entries, int& count, std::string_view drive,
                       int& status);

// How far the walk may go: capacity counts the directories, root included;
// pathLength the characters of a path (start directory included). 0 is no limit.
struct TreeLimits {
  std::size_t capacity = 0;
  std::size_t pathLength = 0;
};

// The same walk into a table that grows: paths[0] becomes "X:\", every other
// entry a path like \UTIL\OLD. attributes as status on entry above. Gives the
// status; on -2 paths holds the directories that fitted.
int ReadDirectoryTree(Dos& dos, std::vector<std::string>& paths, std::string_view drive, const TreeLimits& limits,
                      int attributes = 0);
