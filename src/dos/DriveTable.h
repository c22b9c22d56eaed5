#pragma once
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "drive/Drive.h"

// A DOS path resolved onto one drive.
struct ResolvedPath {
  char letter = 'C';
  DosPath path;
};

// Drive letters A..Z onto drives, the current drive and a current directory
// per drive. The process's own working directory never changes.
class DriveTable {
 public:
  static constexpr int MaxDrives = 15;

  // Mounts a drive under an upper-case letter (replacing nothing: one drive a letter).
  void Mount(char letter, std::unique_ptr<Drive> drive);
  // The drive of a letter (either case), or null.
  Drive* Find(char letter);

  char CurrentDrive() const { return current_; }
  // False (and no change) when the letter names no drive.
  bool SetCurrentDrive(char letter);
  // The drive's current directory from its root, without drive and without
  // trailing backslash: "" for the root, "UTIL\\OLD" below it.
  const DosPath& CurrentDirectory(char letter) const;
  void SetCurrentDirectory(char letter, DosPath directory);

  // Resolves a DOS path text ("C:\\A\\B.TXT", "B.TXT", "..\\X", trailing blanks
  // of the last part dropped) against the current drive and directories.
  // nullopt when it names no drive, climbs above the root, or is malformed.
  std::optional<ResolvedPath> Resolve(std::string_view text) const;

  // Tells every drive that a new command starts.
  void BeginCommand();

  // Where print-outs go: empty for none, a file, or "|command".
  std::string printer;

  // The folder the program was started in, when no drive's root holds it:
  // a drive under no letter, where the error log goes. Null otherwise.
  void SetStartFolder(std::unique_ptr<Drive> folder) { startFolder_ = std::move(folder); }
  Drive* StartFolder() { return startFolder_.get(); }

 private:
  std::unique_ptr<Drive> startFolder_;
  std::array<std::unique_ptr<Drive>, 26> drives_{};
  std::array<DosPath, 26> directories_{};
  char current_ = 'C';
};
