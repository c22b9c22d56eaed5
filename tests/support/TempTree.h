#pragma once
#include <functional>
#include <string>

#include "drive/Drive.h"

// A host directory tree in a fresh temporary directory, removed (with every
// permission given back first) when the fixture goes.
class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& Root() const { return root_; }
  // The host path of a path relative to the root ("a/b.txt").
  std::string Path(const std::string& relative) const;

  // Each creates missing parent directories.
  void File(const std::string& relative, const std::string& content = "");
  void Directory(const std::string& relative);
  void Link(const std::string& target, const std::string& relative);
  void Fifo(const std::string& relative);
  // A Unix-domain socket's entry (its socket closed: the entry stays).
  void Socket(const std::string& relative);

  // Modification time in local time.
  void Stamp(const std::string& relative, int year, int month, int day, int hour, int minute, int second);
  void Mode(const std::string& relative, unsigned mode);
  void Remove(const std::string& relative);

  bool Exists(const std::string& relative) const;
  std::string Read(const std::string& relative) const;

 private:
  std::string root_;
};

// Everything a reader gives, to its end.
std::string ReadAll(FileReader& reader);

// Runs the function as an unprivileged user when the tests run as root, so
// that file permissions hold; gives its result (or -1000 when it could not run).
int AsUnprivileged(const std::function<int()>& function);
