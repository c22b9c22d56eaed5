#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

struct ProgramState;

// The folders of branches on the target, below its target directory: made
// level by level on the medium in the drive as its files need them, each
// under the source folder's own name. A kept path is a folder's path below
// the branch's parent as the source names it ("DOCS\OLD\").
class TargetTree {
 public:
  TargetTree(ProgramState& state, std::string targetPath) : state_(state), targetPath_(std::move(targetPath)) {}

  // The target's path of the kept folder on this medium ("A:\BK\DOCS\OLD\"),
  // null while it is not made there.
  const std::string* Made(const std::string& kept) const;
  // The levels of the kept path the medium still lacks.
  std::size_t Missing(const std::string& kept) const;
  // Every level of the kept path of the source folder base + kept, made
  // where the medium lacks it: the target's path of it, nullopt when a
  // level cannot be made.
  std::optional<std::string> Make(const std::string& base, const std::string& kept);
  // The first level of the kept path the medium lacks: the target's path of
  // the folder it goes into and its own name; nullopt when none is missing.
  std::optional<std::pair<std::string, std::string>> NextToMake(const std::string& base, const std::string& kept);
  // Whether the kept folder was made on any medium of the run.
  bool MadeInRun(const std::string& kept) const { return madeInRun_.count(kept) != 0; }
  // The kept path by the folders' own names ("Docs\Old\"); empty for none.
  std::string OwnPath(const std::string& kept) const;
  // Every level of the target directory (drive and path) that a fresh
  // medium lacks, the outer ones first (A:\X, then A:\X\Y). A directory
  // that cannot be made shows in the failed copies that follow.
  void MakeTargetDirectory(const std::string& path);
  // Another medium is in the drive: nothing of the tree stands on it yet.
  void NextMedium() { madeHere_.clear(); }

 private:
  ProgramState& state_;
  std::string targetPath_;
  std::unordered_map<std::string, std::string> madeHere_;  // kept path -> the target's path of it
  std::unordered_set<std::string> madeInRun_;
  std::unordered_map<std::string, std::string> ownPaths_;  // kept path -> by the folders' own names
};
