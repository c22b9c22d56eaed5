#include "dos/TreeReader.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "drive/DirEntry.h"
#include "drive/DosName.h"
#include "drive/StopRequest.h"

namespace {

// Writes the text over the start of the entry, never changing its length.
void Put(std::string& entry, std::string_view text) {
  entry.replace(0, std::min(text.size(), entry.size()), text.substr(0, entry.size()));
}

// The directory an entry names: its text up to the character 0, "\A\B".
DosPath PathOf(const std::string& entry) {
  DosPath path;
  std::string_view text(entry.data(), std::min(entry.find('\0'), entry.size()));
  while (!text.empty()) {
    text.remove_prefix(1);  // the backslash
    const std::size_t cut = std::min(text.find('\\'), text.size());
    path.emplace_back(text.substr(0, cut));
    text.remove_prefix(cut);
  }
  return path;
}

std::string TextOf(const DosPath& path) {
  std::string text;
  for (const std::string& part : path) text += (text.empty() ? "" : "\\") + part;
  return text;
}

// The walk makes the drive current to try it; this puts the noted drive back
// on every way out, an error raised by the drive included. The walk lists
// directories by path and never moves a drive's current directory.
class KeepCurrentDrive {
 public:
  explicit KeepCurrentDrive(DriveTable& drives) : drives_(drives), drive_(drives.CurrentDrive()) {}
  ~KeepCurrentDrive() { drives_.SetCurrentDrive(drive_); }
  KeepCurrentDrive(const KeepCurrentDrive&) = delete;
  KeepCurrentDrive& operator=(const KeepCurrentDrive&) = delete;

 private:
  DriveTable& drives_;
  char drive_;
};

// The walk itself, into paths: entry 0 the start, then \A, \A\B ...
// A limit of 0 is none. Gives the status.
int Walk(DriveTable& drives, std::vector<std::string>& paths, const TreeLimits& limits, char letter, int mask) {
  KeepCurrentDrive keep(drives);
  if (!drives.SetCurrentDrive(letter)) return -1;

  const auto tooLong = [&](const std::string& path) { return limits.pathLength != 0 && path.size() > limits.pathLength; };
  const std::string start = std::string{letter, ':', '\\'} + TextOf(drives.CurrentDirectory(letter));
  if (tooLong(start)) return -2;
  paths.push_back(start);

  Drive& drive = *drives.Find(letter);
  // The directories entered: one that an entry leads to again (the tree
  // loops, or holds it under two names) is not read again, so that the walk
  // ends and its table holds each directory's contents once.
  std::set<DirectoryIdentity> entered;
  std::size_t searched = 0;
  DosPath directory;
  while (true) {
    CheckStop();
    std::optional<Drive::Subdirectories> listed = drive.ListSubdirectoriesAndIdentity(directory);
    if (listed && listed->identity && !entered.insert(*listed->identity).second) listed.reset();
    // A directory that cannot be read (or went away, or was entered before)
    // is left out.
    const std::vector<DirRecord> none;
    for (const DirRecord& record : listed ? listed->records : none) {
      if (!(record.attribute & SearchAttributes::Directory) || record.name.empty() || record.name[0] == '.' ||
          !AdmittedBy(record.attribute, mask)) {
        continue;
      }
      if (limits.capacity != 0 && paths.size() >= limits.capacity) return -2;
      std::string path = "\\" + TextOf(directory) + (directory.empty() ? "" : "\\") + record.name;
      if (tooLong(path)) return -2;
      paths.push_back(std::move(path));
    }
    if (++searched == paths.size()) return 0;
    directory = PathOf(paths[searched]);
  }
}

int MaskOf(int attributes) {
  int mask = SearchAttributes::Directory;
  if ((attributes & 0xFF) == 95 && ((attributes >> 8) & 0xFF) <= 7) mask |= (attributes >> 8) & 0xFF;
  return mask;
}

char LetterOf(std::string_view drive) {
  return drive.empty() ? '\0' : UpperAscii(drive[0]);
}

}  // namespace

TreeRead ReadDirectoryTree(Dos& dos, std::span<std::string> entries, std::string_view drive, int attributes) {
  const char letter = LetterOf(drive);
  if (entries.empty()) return {1, -2};
  // Every prepared text holds a path and its character 0.
  const std::size_t room = entries[0].size();
  std::vector<std::string> paths;
  TreeRead result;
  result.status = room == 0 ? -2 : Walk(dos.Drives(), paths, {entries.size(), room - 1}, letter, MaskOf(attributes));
  // A failed walk counts the directory that did not fit.
  const std::size_t found = paths.size() + (result.status == -2 && !paths.empty() ? 1 : 0);
  result.count = std::max(1, static_cast<int>(found));
  for (std::size_t k = 1; k < paths.size(); ++k) {
    if (paths[k].size() >= entries[k].size()) {
      result.status = -2;
      result.count = static_cast<int>(k) + 1;
      break;
    }
    Put(entries[k], paths[k] + '\0');
  }
  std::string& first = entries[0];
  std::fill(first.begin(), first.end(), '\0');
  Put(first, std::string{letter, ':', '\\'});
  return result;
}

int ReadDirectoryTree(Dos& dos, std::vector<std::string>& paths, std::string_view drive, const TreeLimits& limits,
                      int attributes) {
  paths.clear();
  const char letter = LetterOf(drive);
  const int status = Walk(dos.Drives(), paths, limits, letter, MaskOf(attributes));
  if (!paths.empty()) paths[0] = std::string{letter, ':', '\\'};
  return status;
}
