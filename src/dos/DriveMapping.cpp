#include "dos/DriveMapping.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <utility>

#include "drive/DeviceError.h"
#include "drive/StartupError.h"
#include "fat/FatDirEntry.h"
#include "host/ConfinedPath.h"
#include "host/HostDrive.h"
#include "fat/ImageDrive.h"
#include "fat/ImageVolumes.h"

namespace {

std::unique_ptr<HostDrive> MakeHostDrive(const DriveMappingSpec& spec) {
  struct stat st{};
  if (stat(spec.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    throw BadMapping(spec, "no such directory");
  }
  HostDrive::Options options;
  for (const std::string& text : spec.options) {
    const std::optional<DriveOption> option = TakenOption(text, DriveKind::Directory);
    if (!option) {
      throw BadMapping(spec, "option \"" + text + "\" does not apply to a directory (removable, label=)");
    }
    if (option->name == "removable") {
      options.removable = true;
    } else {
      const std::optional<FatEntry::ShortName> label = FatEntry::EncodeLabel(std::string(option->value));
      if (!label) {
        throw BadMapping(spec, "label must be 1 to 11 characters valid in a DOS name (blanks allowed inside)");
      }
      options.label = std::string(label->begin(), label->end());
    }
  }
  return std::make_unique<HostDrive>(spec.path, std::move(options));
}

// The host names of path below root, or nullopt when path is not within it.
std::optional<std::vector<std::string>> NamesBelow(const std::string& path, const std::string& root) {
  std::string rest;
  if (root == "/") {
    // The root "/" needs its own case: the general test below looks for a slash after the root,
    // and here the root is that slash.
    rest = path.substr(1);
  } else if (path == root) {
    return std::vector<std::string>{};
  } else if (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/') {
    // Requiring a slash right after the root keeps "/home/ab" out of root "/home/a", which a plain
    // prefix test would let in.
    rest = path.substr(root.size() + 1);
  } else {
    return std::nullopt;
  }
  std::vector<std::string> names;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    names.push_back(rest.substr(0, slash));
    rest = slash == std::string::npos ? "" : rest.substr(slash + 1);
  }
  return names;
}

// The drive at start: the one whose root holds the working directory (the
// deepest such root), in that directory; else the lowest fixed disk, else
// the lowest drive. True when a drive holds the working directory.
bool ChooseCurrentDrive(DriveTable& drives, const std::vector<std::pair<char, HostDrive*>>& hosts,
                        const std::string& workingDirectory) {
  const std::string here = CanonicalPath(workingDirectory).value_or(workingDirectory);
  char best = 0;
  std::size_t bestDepth = 0;
  std::vector<std::string> bestNames;
  for (const auto& [letter, host] : hosts) {
    const std::optional<std::vector<std::string>> names = NamesBelow(here, host->Root());
    if (names && (best == 0 || host->Root().size() > bestDepth)) {
      best = letter;
      bestDepth = host->Root().size();
      bestNames = *names;
    }
  }
  if (best != 0) {
    drives.SetCurrentDrive(best);
    HostDrive* host = static_cast<HostDrive*>(drives.Find(best));
    try {
      drives.SetCurrentDirectory(best, host->DosPathOf(bestNames).value_or(DosPath{}));
    } catch (const DeviceError&) {
      // A directory the listing cannot reach leaves the drive at its root.
    }
    return true;
  }
  char lowest = 0;
  for (char letter = 'Z'; letter >= 'A'; --letter) {
    Drive* drive = drives.Find(letter);
    if (drive == nullptr) continue;
    lowest = letter;
    try {
      if (drive->MediaByte() == 0xF8) best = letter;
    } catch (const DeviceError&) {
      // An empty drive is no fixed disk.
    }
  }
  drives.SetCurrentDrive(best != 0 ? best : lowest);
  return false;
}

std::string WorkingDirectory() {
  char buffer[PATH_MAX];
  // getcwd fails, for example, when the directory has been removed; "." then stands in as the
  // path.
  return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string(".");
}

}  // namespace

void MountDrives(const std::vector<DriveMappingSpec>& specs, const std::string& printer, DriveTable& drives) {
  MountDrives(specs, printer, WorkingDirectory(), drives);
}

void MountDrives(const std::vector<DriveMappingSpec>& specs, const std::string& printer,
                 const std::string& workingDirectory, DriveTable& drives) {
  std::vector<DriveMappingSpec> wanted = specs;
  if (wanted.empty()) wanted.push_back({'C', workingDirectory, {}});
  if (wanted.size() > static_cast<std::size_t>(DriveTable::MaxDrives)) {
    throw StartupError(StartupFailure::CommandLine, "at most " + std::to_string(DriveTable::MaxDrives) + " drives");
  }

  std::vector<std::pair<char, std::unique_ptr<Drive>>> made;
  std::vector<std::pair<char, HostDrive*>> hosts;
  // One image file under two letters is one volume.
  const auto images = std::make_shared<ImageVolumes>();
  bool used[26] = {};
  for (const DriveMappingSpec& spec : wanted) {
    if (spec.letter < 'A' || spec.letter > 'Z') {
      throw StartupError(StartupFailure::CommandLine, "-d: drive letter must be A to Z");
    }
    if (used[spec.letter - 'A']) {
      throw StartupError(StartupFailure::CommandLine, "-d: drive " + std::string(1, spec.letter) + ": given twice");
    }
    used[spec.letter - 'A'] = true;
    if (IsImagePath(spec.path)) {
      made.emplace_back(spec.letter, MakeImageDrive(spec, images));
    } else {
      std::unique_ptr<HostDrive> host = MakeHostDrive(spec);
      hosts.emplace_back(spec.letter, host.get());
      made.emplace_back(spec.letter, std::move(host));
    }
  }

  for (auto& [letter, drive] : made) drives.Mount(letter, std::move(drive));
  drives.printer = printer;
  // A log written into the home drive's root would land among the user's
  // files (often the very ones copied next): it goes where the user started.
  if (!ChooseCurrentDrive(drives, hosts, workingDirectory)) {
    struct stat st {};
    if (::stat(workingDirectory.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      drives.SetStartFolder(std::make_unique<HostDrive>(workingDirectory, HostDrive::Options{}));
  }
}
