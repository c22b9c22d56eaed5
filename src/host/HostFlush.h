#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_set>

#include "drive/DeviceError.h"

// Host paths a drive wrote and has not yet made durable: from its root,
// "." for the root itself (shared with the drive's writers).
struct UnflushedPaths {
  std::unordered_set<std::string> files, directories;
  // Above ManyFiles files a file is known by its directory alone: the
  // flush syncs the file systems of the directories, which stores them all.
  bool many = false;

  void File(const std::string& relative);
  void Clear();
};

// Above this many files a flush syncs their file systems, not each file.
constexpr std::size_t ManyFiles = 64;

// The failure to store what was written below the root (errno).
DeviceError NotStored(const std::string& rootPath, const std::string& relative, int error);

// Makes what was written below the root durable: the files first, then the
// directories that name them. What is stored is no longer unflushed; the
// first failure goes to failure and what is left stays.
void StorePaths(const std::string& rootPath, UnflushedPaths& unflushed, std::optional<DeviceError>& failure);
