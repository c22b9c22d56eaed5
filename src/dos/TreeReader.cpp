#include "dos/TreeReader.h"

#include <algorithm>

#include "dos/DirEntry.h"
#include "dos/DosName.h"
#include "dos/StopRequest.h"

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

// The walk itself; gives the status.
int Walk(DriveTable& drives, std::string* entries, int capacity, int& count, char letter, int mask) {
  KeepCurrentDrive keep(drives);
  if (!drives.SetCurrentDrive(letter)) return -1;

  const std::string start = std::string{letter, ':', '\\'} + TextOf(drives.CurrentDirectory(letter));
  if (start.size() >= entries[0].size()) return -2;
  Put(entries[0], start + '\0');

  Drive& drive = *drives.Find(letter);
  int searched = 0, written = 0;
  DosPath directory;
  while (true) {
    CheckStop();
    const std::optional<std::vector<DirRecord>> records = drive.ListSubdirectories(directory);
    // A directory that cannot be read (or went away) is left out.
    for (const DirRecord& record : records.value_or(std::vector<DirRecord>{})) {
      if (!(record.attribute & SearchAttributes::Directory) || record.name.empty() || record.name[0] == '.' ||
          !AdmittedBy(record.attribute, mask)) {
        continue;
      }
      if (++count > capacity) return -2;
      const std::string path = "\\" + TextOf(directory) + (directory.empty() ? "" : "\\") + record.name;
      std::string& entry = entries[written + 1];
      if (path.size() >= entry.size()) return -2;
      Put(entry, path + '\0');
      ++written;
    }
    if (searched == written) return 0;
    ++searched;
    directory = PathOf(entries[searched]);
  }
}

}  // namespace

void ReadDirectoryTree(Dos& dos, std::string* entries, int& count, std::string_view drive, int& status) {
  const int capacity = count;
  int mask = SearchAttributes::Directory;
  if ((status & 0xFF) == 95 && ((status >> 8) & 0xFF) <= 7) mask |= (status >> 8) & 0xFF;
  count = 1;
  char letter = drive.empty() ? '\0' : drive[0];
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  status = capacity >= 1 ? Walk(dos.Drives(), entries, capacity, count, letter, mask) : -2;
  if (capacity >= 1) {
    std::string& first = entries[0];
    std::fill(first.begin(), first.end(), '\0');
    Put(first, std::string{letter, ':', '\\'});
  }
}
