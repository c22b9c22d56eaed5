#pragma once
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dos/FileServices.h"

// What a walk into prepared texts gives: count, the directories found (root
// included, at least 1), and status: 0, -1 the drive did not become current,
// -2 capacity or a text's length exceeded.
struct TreeRead {
  int count = 1;
  int status = 0;
};

// Lists every directory of a drive breadth-first into the caller's prepared
// texts, whose number is the capacity and whose lengths it never changes.
// attributes selects extra directories (low byte 95, high byte 0..7:
// read-only, hidden, system directories found too). Entry 0 becomes "X:\"
// filled with characters 0; every other entry a path like \UTIL\OLD followed
// by one character 0. The current drive, its current directory and the open
// search stay as they were.
TreeRead ReadDirectoryTree(Dos& dos, std::span<std::string> entries, std::string_view drive, int attributes = 0);

// How far the walk may go: capacity counts the directories, root included;
// pathLength the characters of a path (start directory included). 0 is no limit.
struct TreeLimits {
  std::size_t capacity = 0;
  std::size_t pathLength = 0;
};

// The same walk into a table that grows: paths[0] becomes "X:\", every other
// entry a path like \UTIL\OLD; attributes as above. Gives the status; on -2
// paths holds the directories that fitted.
int ReadDirectoryTree(Dos& dos, std::vector<std::string>& paths, std::string_view drive, const TreeLimits& limits,
                      int attributes = 0);
