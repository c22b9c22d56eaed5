/*
 * Keeps the drives and their current directories in two arrays with one slot a letter, and turns
 * path text into a drive letter and a list of name parts. Letters are turned into a slot by
 * IndexOf, so that anything but a letter is turned away before an array is touched. Resolve works
 * on the text and this state alone: what it returns need not exist on the drive.
 */
#include "dos/DriveTable.h"

#include "drive/DosName.h"

namespace {

int IndexOf(char letter) {
  letter = UpperAscii(letter);
  return letter >= 'A' && letter <= 'Z' ? letter - 'A' : -1;
}

}  // namespace

void DriveTable::Mount(char letter, std::unique_ptr<Drive> drive) {
  const int index = IndexOf(letter);
  if (index < 0) return;
  drives_[static_cast<std::size_t>(index)] = std::move(drive);
  // The directory remembered belonged to the drive mounted before; a new one starts at its root.
  directories_[static_cast<std::size_t>(index)].clear();
}

Drive* DriveTable::Find(char letter) {
  const int index = IndexOf(letter);
  return index < 0 ? nullptr : drives_[static_cast<std::size_t>(index)].get();
}

void DriveTable::BeginCommand() {
  for (const std::unique_ptr<Drive>& drive : drives_) {
    if (drive) drive->BeginCommand();
  }
  if (startFolder_) startFolder_->BeginCommand();
}

bool DriveTable::SetCurrentDrive(char letter) {
  if (Find(letter) == nullptr) return false;
  current_ = static_cast<char>('A' + IndexOf(letter));
  return true;
}

const DosPath& DriveTable::CurrentDirectory(char letter) const {
  // Static because a reference is returned: it must outlive the call.
  static const DosPath root;
  const int index = IndexOf(letter);
  return index < 0 ? root : directories_[static_cast<std::size_t>(index)];
}

void DriveTable::SetCurrentDirectory(char letter, DosPath directory) {
  const int index = IndexOf(letter);
  if (index >= 0) directories_[static_cast<std::size_t>(index)] = std::move(directory);
}

std::optional<ResolvedPath> DriveTable::Resolve(std::string_view text) const {
  ResolvedPath resolved{current_, {}};
  if (text.size() >= 2 && text[1] == ':') {
    const int index = IndexOf(text[0]);
    if (index < 0) return std::nullopt;
    resolved.letter = static_cast<char>('A' + index);
    text.remove_prefix(2);
  }
  const int index = IndexOf(resolved.letter);
  // A letter with no drive is refused here, so callers may use Find on a resolved letter without a
  // null check.
  if (index < 0 || !drives_[static_cast<std::size_t>(index)]) return std::nullopt;

  if (!text.empty() && text.front() == '\\') {
    text.remove_prefix(1);
  } else {
    resolved.path = directories_[static_cast<std::size_t>(index)];
  }
  // A trailing backslash names the directory itself.
  if (!text.empty() && text.back() == '\\') text.remove_suffix(1);
  if (text.empty()) return resolved;

  while (true) {
    const std::size_t cut = text.find('\\');
    // The callers pad names to their 12-character field.
    const std::string part = WithoutTrailingBlanks(text.substr(0, cut));
    if (part.empty()) return std::nullopt;
    if (part == "..") {
      // With UTIL current, "..\X" pops UTIL and gives X; a second ".." would climb above the root.
      if (resolved.path.empty()) return std::nullopt;
      resolved.path.pop_back();
    } else if (part != ".") {
      resolved.path.push_back(UpperAscii(part));
    }
    if (cut == std::string_view::npos) break;
    text.remove_prefix(cut + 1);
  }
  return resolved;
}
