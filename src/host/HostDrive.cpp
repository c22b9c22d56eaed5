#include "host/HostDrive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>
#include <random>
#include <set>
#include <utility>

#include "drive/DeviceError.h"
#include "drive/DirEntry.h"
#include "drive/DosName.h"
#include "drive/Fd.h"
#include "host/ConfinedPath.h"
#include "host/HostAccess.h"
#include "host/HostError.h"
#include "host/HostFiles.h"
#include "host/HostFlush.h"
#include "host/HostNaming.h"
#include "host/HostTime.h"
#include "host/WriteBehind.h"

struct HostDrive::Located {
  Chain directory;  // the parent
  std::optional<Entry> entry;
};

HostDrive::HostDrive(const std::string& root, Options options)
    : root_(CanonicalPath(root).value_or(root)),
      options_(std::move(options)),
      unflushed_(std::make_shared<UnflushedPaths>()),
      folders_(std::make_shared<HostFolders>()),
      temporaries_(std::make_shared<TemporaryFiles>()),
      times_(std::make_shared<LocalTimes>()),
      access_(std::make_unique<WriteAccess>()) {
  temporaries_->count = std::random_device{}();
  if (options_.label) {
    options_.label = UpperAscii(*options_.label).substr(0, 11);
  }
}

HostDrive::~HostDrive() = default;

void HostDrive::BeginCommand() {
  // Each command reads the folders it uses afresh, once.
  DropRoot();
  writeBehind_.reset();
  folders_->Clear();
  access_->Forget();
}

void HostDrive::CheckRoot() const {
  struct stat st{};
  if (stat(root_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    // A removable drive whose medium is gone, or a directory taken away.
    throw DeviceError(DosError::DiskNotReady, root_ + ": not ready");
  }
}

void HostDrive::DropRoot() { heldRoot_.reset(); }

void HostDrive::BeginSteps() { folders_->BeginSteps(); }

void HostDrive::EndSteps() { folders_->EndSteps(); }

HostDrive::Chain HostDrive::OpenRoot() {
  if (heldRoot_) {
    // The held directory serves while its path still leads to it: a look
    // at the path tells at once when it was moved away, removed, replaced
    // or mounted over, whatever its times say, and gives the times that
    // serve the folders kept. Steps held look once.
    if (folders_->Held(rootCheckedIn_)) return *heldRoot_;
    rootCheckedIn_ = folders_->steps;
    Chain::Link& held = heldRoot_->links.front();
    struct stat st{};
    if (stat(root_.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && DirectoryKey{st.st_dev, st.st_ino} == held.identity) {
      folders_->Looked(held.identity, st);
      held.opened = st;
      return *heldRoot_;
    }
    // Gone, or replaced by another directory: the path as it now stands.
    heldRoot_.reset();
  }
  Chain chain;
  Fd fd(open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!fd.Valid()) {
    const int error = errno;
    CheckRoot();
    if (error == EIO) ThrowDeviceError(error, root_);
    return chain;
  }
  if (chain.Push(std::move(fd), ".")) {
    heldRoot_ = std::make_unique<Chain>(chain);
    rootCheckedIn_ = folders_->steps;
    folders_->Looked(chain.links.front().identity, chain.links.front().opened);
  }
  return chain;
}

bool HostDrive::Describe(const Chain& directory, Entry& entry) const {
  DirRecord& record = entry.record;
  std::optional<Chain> holder;  // of the file a link leads to
  std::string name = entry.hostName;
  EntryLook look;
  const struct stat& st = look.st;
  if (!LookAtEntry(directory.Back(), name, look)) return false;  // gone meanwhile
  entry.link = S_ISLNK(st.st_mode);
  if (entry.link) {
    holder = directory;
    int links = 0;
    if (!FollowLinks(root_, *holder, name, links)) return false;
    if (!LookAtEntry(holder->Back(), name, look) || S_ISLNK(st.st_mode)) return false;
    // A link to its own directory or above would make the tree endless.
    if (S_ISDIR(st.st_mode) && directory.Holds(st)) {
      entry.loop = true;
      return false;
    }
  }
  const int holderFd = holder ? holder->Back() : directory.Back();
  const bool isDirectory = S_ISDIR(st.st_mode);
  if (!isDirectory && !S_ISREG(st.st_mode)) return false;  // sockets, fifos, devices

  record.size = 0;
  if (isDirectory) {
    record.attribute = SearchAttributes::Directory;
  } else {
    record.attribute = SearchAttributes::Archive;
    // No write bit at all reads as read-only even for a user who could write anyway.
    if ((st.st_mode & 0222) == 0 || !access_->MayWrite(holderFd, name, look)) {
      record.attribute |= SearchAttributes::ReadOnly;
    }
    record.size = static_cast<std::uint64_t>(st.st_size);
  }
  if (entry.hostName.front() == '.') record.attribute |= SearchAttributes::Hidden;
  record.time = times_->DosTimeOf(st.st_mtim.tv_sec);
  record.hostDevice = static_cast<std::uint64_t>(st.st_dev);
  record.hostInode = static_cast<std::uint64_t>(st.st_ino);
  return true;
}

HostFolder* HostDrive::Use(const Chain& directory, bool again) {
  const Chain::Link& last = directory.links.back();
  return folders_->Use(last.identity, last.fd->Get(), last.opened, again, root_, last.relative,
                       [&](const std::string& name) -> std::optional<HostFolder::Item> {
                         Entry described;
                         described.hostName = name;
                         if (!Describe(directory, described)) {
                           if (!described.loop) return std::nullopt;
                           HostFolder::Item loop;
                           loop.loop = true;
                           return loop;
                         }
                         return HostFolder::Item{(described.record.attribute & SearchAttributes::Directory) != 0,
                                                 described.link, false, false, {}};
                       });
}

bool HostDrive::Lookup(const Chain& directory, const std::string& dosName, std::optional<Entry>& found) {
  found.reset();
  const DirectoryKey key = directory.links.back().identity;
  for (int attempt = 0; attempt < 2; ++attempt) {
    HostFolder* folder = Use(directory, attempt > 0);
    const std::string* noted = folders_->Noted(key, dosName);
    bool given = noted != nullptr;
    std::string hostName;
    if (noted != nullptr) {
      hostName = *noted;
    } else if (folder != nullptr) {
      const auto named = folder->hostOf.find(dosName);
      if (named == folder->hostOf.end()) return true;
      hostName = named->second;
      given = folder->items.at(hostName).given;
    } else if (IsShortName(dosName) && UpperAscii(dosName) == dosName && dosName.find('~') == std::string::npos) {
      // A directory that may be searched but not read: a DOS name is tried
      // as it stands.
      hostName = dosName;
    } else {
      return false;
    }
    Entry entry;
    entry.hostName = hostName;
    if (Describe(directory, entry)) {
      entry.record.name = dosName;
      if (folder != nullptr) HostFolders::Give(*folder, hostName);
      found = std::move(entry);
      return true;
    }
    // Gone since. A name given keeps it; another is looked for again in the
    // directory as it now stands.
    if (given) return true;
    if (folder == nullptr) return false;
  }
  return true;
}

std::optional<HostDrive::Chain> HostDrive::Descend(const std::vector<std::string>& names, bool byHostName,
                                                   DosPath* dosPath) {
  Chain chain = OpenRoot();
  if (chain.links.empty()) return std::nullopt;
  for (const std::string& name : names) {
    const DirectoryKey key = chain.links.back().identity;
    HostFolder* folder = Use(chain);
    std::string hostName, dosName;
    bool link = true;  // unless the folder tells
    if (byHostName) {
      if (folder == nullptr) return std::nullopt;
      hostName = name;
    } else {
      if (const std::string* known = folders_->HostNameOf(key, folder, name)) {
        hostName = *known;
      } else if (folder != nullptr) {
        return std::nullopt;
      } else if (IsShortName(name) && UpperAscii(name) == name && name.find('~') == std::string::npos) {
        hostName = name;  // searched, not read: tried as it stands
      } else {
        return std::nullopt;
      }
    }
    dosName = name;
    if (folder != nullptr) {
      const auto item = folder->items.find(hostName);
      if (item == folder->items.end() || !item->second.directory) return std::nullopt;
      dosName = item->second.dosName;
      link = item->second.link;
      HostFolders::Give(*folder, hostName);
    }
    if (dosPath) dosPath->push_back(dosName);
    int links = 0;
    if (link && !FollowLinks(root_, chain, hostName, links)) return std::nullopt;
    // A directory swapped for a link meanwhile is not entered.
    if (!chain.Enter(hostName)) return std::nullopt;
  }
  return chain;
}

std::optional<HostDrive::Located> HostDrive::Locate(const DosPath& file) {
  if (file.empty()) return std::nullopt;
  const DosPath parent(file.begin(), file.end() - 1);
  std::optional<Chain> directory = Descend(parent, false, nullptr);
  if (!directory) return std::nullopt;
  Located located{std::move(*directory), std::nullopt};
  if (!Lookup(located.directory, file.back(), located.entry)) return std::nullopt;
  return located;
}

bool HostDrive::Target(const Located& located, Chain& directory, std::string& name) const {
  directory = located.directory;
  name = located.entry->hostName;
  // Followed even when it was no link when listed: it may be one now.
  int links = 0;
  return FollowLinks(root_, directory, name, links);
}

bool HostDrive::OfTheListing(const DosPath& directory, const std::string& name) const {
  return name.empty() || name.front() == '.' || !IsShortName(name) || name.find_first_of("*?") != std::string::npos ||
         (directory.empty() && options_.label && WithoutTrailingBlanks(*options_.label) == name);
}

std::optional<std::vector<DirRecord>> HostDrive::Select(const DosPath& directory, const SearchNames* patterns,
                                                        bool directoriesOnly,
                                                        std::optional<DirectoryIdentity>* identity) {
  std::optional<Chain> chain = Descend(directory, false, nullptr);
  if (!chain) return std::nullopt;
  HostFolder* folder = Use(*chain);
  if (folder == nullptr) return std::nullopt;
  if (identity) *identity = DirectoryIdentity{chain->links.back().identity.first, chain->links.back().identity.second};
  // An entry is found by its DOS name, which a lookup of that name would
  // give it too (a name given out stays its entry's), or by a pattern. The
  // listing's own entries only by patterns, as the label's name is one.
  std::optional<std::string> label;
  if (options_.label) label = WithoutTrailingBlanks(*options_.label);
  const auto wanted = [&](const std::string& name) {
    if (patterns == nullptr) return true;
    if (label && name == *label && patterns->names.count(name) != 0) return true;
    return std::any_of(patterns->patterns.begin(), patterns->patterns.end(),
                       [&](const std::string& pattern) { return MatchesPattern(name, pattern); });
  };
  const auto wantedEntry = [&](const std::string& dosName) {
    return patterns == nullptr || patterns->Finds(dosName);
  };
  std::vector<DirRecord> records;
  if (!directoriesOnly) {
    // The listing's own entries, dated as the directory.
    const DosTime stamp = times_->DosTimeOf(chain->links.back().opened.st_mtim.tv_sec);
    if (directory.empty()) {
      if (options_.label) {
        const std::string label = WithoutTrailingBlanks(*options_.label);
        if (wanted(label)) records.push_back({label, std::uint8_t{SearchAttributes::VolumeLabel}, 0, stamp});
      }
    } else {
      for (const char* own : {".", ".."}) {
        if (wanted(own)) records.push_back({own, std::uint8_t{SearchAttributes::Directory}, 0, stamp});
      }
    }
  }
  for (auto* listed : folder->InOrder()) {
    const std::string& hostName = listed->first;
    HostFolder::Item& item = listed->second;
    if ((directoriesOnly && !item.directory) || !wantedEntry(item.dosName)) continue;
    Entry entry;
    entry.hostName = hostName;
    if (directoriesOnly && !item.link) {
      // The directory told its kind: nothing to look at.
      entry.record.attribute = SearchAttributes::Directory;
      if (hostName.front() == '.') entry.record.attribute |= SearchAttributes::Hidden;
    } else if (!Describe(*chain, entry) ||
               (directoriesOnly && !(entry.record.attribute & SearchAttributes::Directory))) {
      continue;  // gone meanwhile, or no longer what it was
    }
    entry.record.name = item.dosName;
    item.given = true;
    records.push_back(std::move(entry.record));
  }
  return records;
}

std::vector<std::string> HostDrive::LinkLoops(const DosPath& directory) {
  std::optional<Chain> chain = Descend(directory, false, nullptr);
  HostFolder* folder = chain ? Use(*chain) : nullptr;
  if (folder == nullptr) return {};
  return {folder->loops.begin(), folder->loops.end()};
}

std::optional<std::vector<DirRecord>> HostDrive::ListDirectory(const DosPath& directory) {
  return Select(directory, nullptr, false);
}

std::optional<std::vector<DirRecord>> HostDrive::ListSubdirectories(const DosPath& directory) {
  return Select(directory, nullptr, true);
}

std::optional<Drive::Subdirectories> HostDrive::ListSubdirectoriesAndIdentity(const DosPath& directory) {
  std::optional<DirectoryIdentity> identity;
  std::optional<std::vector<DirRecord>> records = Select(directory, nullptr, true, &identity);
  if (!records) return std::nullopt;
  return Subdirectories{std::move(*records), identity};
}

std::optional<std::vector<DirRecord>> HostDrive::ListEntries(const DosPath& directory, const SearchNames& names) {
  return Select(directory, &names, false);
}

std::optional<std::vector<DirRecord>> HostDrive::ListEntry(const DosPath& directory, const std::string& name) {
  if (OfTheListing(directory, name)) {
    SearchNames names;
    names.patterns.push_back(name);
    return Select(directory, &names, false);
  }
  DosPath file = directory;
  file.push_back(name);
  std::optional<Located> located = Locate(file);
  if (!located) return std::nullopt;
  std::vector<DirRecord> records;
  if (located->entry) records.push_back(std::move(located->entry->record));
  return records;
}

std::unique_ptr<FileReader> HostDrive::OpenRead(const DosPath& file) {
  // The host name is the file's own wherever the DOS name shown is not it
  // (a long name, lower or mixed case, an alias of any kind).
  const auto reader = [&](Fd& fd, const std::string& hostName) -> std::unique_ptr<FileReader> {
    // Date, time and identity of the file actually opened.
    struct stat st{};
    // A regular file: its reads ignore the O_NONBLOCK it was opened with.
    if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    return MakeHostFileReader(fd.Release(), st, times_->DosTimeOf(st.st_mtim.tv_sec),
                              hostName == file.back() ? std::string() : hostName);
  };
  lastRefusal_ = Refusal::Unknown;
  if (file.empty()) return nullptr;
  std::optional<Chain> parent = Descend(DosPath(file.begin(), file.end() - 1), false, nullptr);
  if (!parent) return nullptr;
  // A plain file the kept folder lists is opened at once: an open that
  // finds no file there now (gone, a link or anything else swapped in) is
  // looked into as below.
  if (HostFolder* folder = Use(*parent)) {
    const std::string* hostName = folders_->HostNameOf(parent->links.back().identity, folder, file.back());
    const auto item = hostName ? folder->items.find(*hostName) : folder->items.end();
    if (item != folder->items.end() && !item->second.directory && !item->second.link) {
      // Non-blocking: a fifo swapped in meanwhile must not hold the open.
      Fd fd(OpenChild(parent->Back(), item->first, O_RDONLY | O_NONBLOCK));
      if (!fd.Valid() && errno == EIO) ThrowDeviceError(errno, "open");
      if (fd.Valid()) {
        if (std::unique_ptr<FileReader> opened = reader(fd, item->first)) {
          item->second.given = true;
          return opened;
        }
      }
    }
  }
  // The chain already walked, looked into as a Locate would.
  Located located{std::move(*parent), std::nullopt};
  if (!Lookup(located.directory, file.back(), located.entry) || !located.entry ||
      (located.entry->record.attribute & SearchAttributes::Directory)) {
    return nullptr;
  }
  Chain directory;
  std::string name;
  if (!Target(located, directory, name)) {
    lastRefusal_ = Refusal::Link;
    return nullptr;
  }
  Fd fd(OpenChild(directory.Back(), name, O_RDONLY | O_NONBLOCK));
  if (!fd.Valid()) {
    if (errno == EIO) ThrowDeviceError(errno, "open");
    if (errno == ELOOP) lastRefusal_ = Refusal::Link;
    return nullptr;
  }
  return reader(fd, located.entry->hostName);
}

std::unique_ptr<FileWriter> HostDrive::Create(const DosPath& file, const FileIdentity* sparing) {
  return MakeWriter(file, sparing, false);
}

std::unique_ptr<FileWriter> HostDrive::MakeWriter(const DosPath& file, const FileIdentity* sparing, bool inPlace) {
  lastRefusal_ = Refusal::Unknown;
  const std::optional<Located> located = Locate(file);
  if (!located) return nullptr;
  Chain directory;
  std::string name;
  mode_t mode = 0666;
  const bool existing = located->entry.has_value();
  if (existing) {
    const int attribute = located->entry->record.attribute;
    if (attribute & (SearchAttributes::Directory | SearchAttributes::ReadOnly)) return nullptr;
    if (!Target(*located, directory, name)) {
      lastRefusal_ = Refusal::Link;
      return nullptr;
    }
    struct stat st{};
    if (fstatat(directory.Back(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
      if (S_ISLNK(st.st_mode)) lastRefusal_ = Refusal::Link;
      return nullptr;
    }
    // The source of a copy is never emptied or replaced by its own copy.
    if (sparing && IdentityOf(st) == *sparing) return nullptr;
    mode = st.st_mode & 0777;  // a replaced file keeps its permissions
  } else {
    // A DOS name of code-page letters (an image's) is no host name: such a
    // copy is written aside and takes only its own name.
    if (!IsShortName(file.back()) && (inPlace || !IsOemShortName(file.back()))) {
      lastRefusal_ = Refusal::Name;
      return nullptr;
    }
    directory = located->directory;
    name = file.back();
    // A host entry the listing does not show (a fifo, a link leading out)
    // is never written through nor replaced. A directory that stands as it
    // was read (a tick after its last change by others) tells it has none
    // of the name.
    const HostFolder* kept = folders_->Current(directory.links.back().identity, directory.links.back().opened);
    struct stat st{};
    if ((kept == nullptr || !kept->settled || kept->items.count(name) != 0 || kept->unlisted.count(name) != 0) &&
        (fstatat(directory.Back(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)) {
      if (S_ISLNK(st.st_mode)) lastRefusal_ = Refusal::Link;
      return nullptr;
    }
  }
  const DirectoryKey key = directory.links.back().identity;
  WriterPlace place{directory.links.back().fd, directory.Relative(), key, folders_, std::nullopt, temporaries_, times_};
  if (sparing) place.sparing = *sparing;
  if (inPlace) {
    // Exclusive when new, so that nothing come meanwhile is written
    // through; never blocking on a fifo swapped in for an existing file.
    HostFolder* folder = folders_->Current(key, directory.Back());
    Fd fd(existing ? OpenChild(directory.Back(), name, O_WRONLY | O_NONBLOCK)
                   : OpenChild(directory.Back(), name, O_WRONLY | O_CREAT | O_EXCL, mode));
    if (!fd.Valid()) {
      if (IsDeviceFailure(errno)) ThrowDeviceError(errno, "create");
      return nullptr;
    }
    if (!existing) folders_->Added(key, directory.Back(), folder, name, false);
    struct stat st{};
    if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    folders_->written.insert({st.st_dev, st.st_ino});
    if (existing && ftruncate(fd.Get(), 0) != 0) {
      if (IsDeviceFailure(errno)) ThrowDeviceError(errno, "create");
      return nullptr;
    }
    fcntl(fd.Get(), F_SETFL, fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
    return MakeHostFileWriter(fd.Release(), place, name, std::string(), file.back(), false, !existing, unflushed_);
  }
  // Many files to store: they go to the disk while the next are written.
  if (!writeBehind_ && (unflushed_->many || unflushed_->files.size() >= ManyFiles)) {
    writeBehind_ = std::make_unique<WriteBehind>(directory.Back());
  }
  // Written aside as a file of no name, which Commit names: the directory
  // changes once, as for a file written in place.
  using Unnamed = TemporaryFiles::Unnamed;
  if (temporaries_->unnamed == Unnamed::Untried) {
    HostFolder* folder = folders_->Current(key, directory.Back());
    temporaries_->unnamed = NamesUnnamedFiles(directory.Back(), *temporaries_) ? Unnamed::Yes : Unnamed::No;
    HostFolders::Touched(folder);
  }
  if (temporaries_->unnamed == Unnamed::Yes) {
    // Else (a file system without such files) under a hidden name.
    Fd fd(OpenUnnamed(directory.Back(), 0666));
    if (fd.Valid()) {
      if (existing) fchmod(fd.Get(), mode);
      return MakeHostFileWriter(fd.Release(), place, std::string(), name, file.back(), existing, true, unflushed_);
    }
  }
  // Else under a hidden name never used before, renamed into place by
  // Commit.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temporary = TemporaryName(*temporaries_);
    HostFolder* folder = folders_->Current(key, directory.Back());
    Fd fd(OpenChild(directory.Back(), temporary, O_WRONLY | O_CREAT | O_EXCL, 0666));
    if (!fd.Valid()) {
      if (errno == EEXIST) continue;
      if (IsDeviceFailure(errno)) ThrowDeviceError(errno, "create");
      return nullptr;
    }
    HostFolders::Touched(folder);
    // Under the umask as any new file, or as the file it replaces.
    if (existing) fchmod(fd.Get(), mode);
    return MakeHostFileWriter(fd.Release(), place, temporary, name, file.back(), existing, true, unflushed_);
  }
  return nullptr;
}

std::unique_ptr<FileWriter> HostDrive::CreateKept(const DosPath& file) {
  std::unique_ptr<FileWriter> writer = MakeWriter(file, nullptr, true);
  if (writer) KeepWritten(*writer);
  return writer;
}

FileResult HostDrive::Delete(const DosPath& file) {
  const std::optional<Located> located = Locate(file);
  if (!located) return FileResult::PathNotFound;
  if (!located->entry) return FileResult::FileNotFound;
  if (located->entry->record.attribute & (SearchAttributes::Directory | SearchAttributes::ReadOnly)) {
    return FileResult::AccessDenied;
  }
  // A link goes itself, never what it leads to.
  const Chain& directory = located->directory;
  const DirectoryKey key = directory.links.back().identity;
  HostFolder* folder = folders_->Current(key, directory.Back());
  if (unlinkat(directory.Back(), located->entry->hostName.c_str(), 0) == 0) {
    folders_->Removed(key, folder, located->entry->hostName);
    unflushed_->directories.insert(directory.Relative());
    return FileResult::Done;
  }
  if (IsDeviceFailure(errno)) ThrowDeviceError(errno, "delete");
  return errno == ENOENT ? FileResult::FileNotFound : FileResult::AccessDenied;
}

FileResult HostDrive::RemoveDirectory(const DosPath& directory) {
  const std::optional<Located> located = Locate(directory);
  if (!located) return FileResult::PathNotFound;
  if (!located->entry || !(located->entry->record.attribute & SearchAttributes::Directory)) {
    return FileResult::FileNotFound;
  }
  const Chain& parent = located->directory;
  const DirectoryKey key = parent.links.back().identity;
  HostFolder* folder = folders_->Current(key, parent.Back());
  // The host removes it only while it is empty.
  if (unlinkat(parent.Back(), located->entry->hostName.c_str(), AT_REMOVEDIR) == 0) {
    folders_->Removed(key, folder, located->entry->hostName);
    unflushed_->directories.insert(parent.Relative());
    return FileResult::Done;
  }
  if (IsDeviceFailure(errno)) ThrowDeviceError(errno, "remove directory");
  return errno == ENOENT ? FileResult::FileNotFound : FileResult::AccessDenied;
}

FileResult HostDrive::MakeDirectory(const DosPath& directory) {
  if (directory.empty() || !IsShortName(directory.back())) return FileResult::AccessDenied;
  const std::optional<Located> located = Locate(directory);
  if (!located) return FileResult::PathNotFound;
  if (located->entry) return FileResult::AccessDenied;
  const DirectoryKey key = located->directory.links.back().identity;
  HostFolder* folder = folders_->Current(key, located->directory.Back());
  if (mkdirat(located->directory.Back(), directory.back().c_str(), 0777) == 0) {
    folders_->Added(key, located->directory.Back(), folder, directory.back(), true);
    unflushed_->directories.insert(Join(located->directory.Relative(), directory.back()));
    unflushed_->directories.insert(located->directory.Relative());
    return FileResult::Done;
  }
  if (IsDeviceFailure(errno)) ThrowDeviceError(errno, "make directory");
  return FileResult::AccessDenied;
}

std::optional<std::string> HostDrive::MakeNamedDirectory(const DosPath& parent, const std::string& dosName,
                                                         const std::string& ownName) {
  const std::string name = ownName.empty() ? dosName : ownName;
  if (!IsHostName(name)) return std::nullopt;
  DosPath probe = parent;
  probe.push_back(dosName);
  const std::optional<Located> located = Locate(probe);
  if (!located) return std::nullopt;
  const Chain& directory = located->directory;
  const DirectoryKey key = directory.links.back().identity;
  HostFolder* folder = folders_->Current(key, directory.Back());
  if (mkdirat(directory.Back(), name.c_str(), 0777) == 0) {
    folders_->Added(key, directory.Back(), folder, name, true);
    unflushed_->directories.insert(Join(directory.Relative(), name));
    unflushed_->directories.insert(directory.Relative());
  } else if (errno != EEXIST) {
    if (IsDeviceFailure(errno)) ThrowDeviceError(errno, "make directory");
    return std::nullopt;
  }
  // Its DOS name as the drive lists it; a file of the name is no directory.
  std::vector<std::string> hostNames;
  const std::string relative = Join(directory.Relative(), name);
  for (std::size_t from = 0; from < relative.size();) {
    const std::size_t slash = std::min(relative.find('/', from), relative.size());
    if (slash > from) hostNames.push_back(relative.substr(from, slash - from));
    from = slash + 1;
  }
  const std::optional<DosPath> dosPath = DosPathOf(hostNames);
  if (!dosPath || dosPath->empty()) return std::nullopt;
  return dosPath->back();
}

std::string HostDrive::DirectoryOwnName(const DosPath& directory) {
  const std::optional<Located> located = Locate(directory);
  if (!located || !located->entry || !(located->entry->record.attribute & SearchAttributes::Directory)) return {};
  return located->entry->hostName == directory.back() ? std::string() : located->entry->hostName;
}

FileResult HostDrive::SetStamp(const DosPath& file, const DosTime& stamp) {
  const std::optional<Located> located = Locate(file);
  if (!located) return FileResult::PathNotFound;
  if (!located->entry) return FileResult::FileNotFound;
  if (located->entry->record.attribute & SearchAttributes::Directory) return FileResult::AccessDenied;
  Chain directory;
  std::string name;
  if (!Target(*located, directory, name)) return FileResult::FileNotFound;
  const std::array<timespec, 2> times = TimesOf(stamp, *times_);
  if (utimensat(directory.Back(), name.c_str(), times.data(), AT_SYMLINK_NOFOLLOW) == 0) {
    unflushed_->File(Join(directory.Relative(), name));
    return FileResult::Done;
  }
  if (IsDeviceFailure(errno)) ThrowDeviceError(errno, "set time");
  return errno == ENOENT ? FileResult::FileNotFound : FileResult::AccessDenied;
}

std::optional<FileIdentity> HostDrive::Identity(const DosPath& file) {
  const std::optional<Located> located = Locate(file);
  if (!located || !located->entry) return std::nullopt;
  Chain directory;
  std::string name;
  if (!Target(*located, directory, name)) return std::nullopt;
  struct stat st{};
  if (fstatat(directory.Back(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return IdentityOf(st);
}

void HostDrive::Flush() {
  DropRoot();
  // What the syncs made as the files came failed to store stays unstored.
  if (writeBehind_) {
    const int error = writeBehind_->Stop();
    writeBehind_.reset();
    if (error != 0 && !flushFailure_) flushFailure_ = NotStored(root_, ".", error);
  }
  if (!flushFailure_) StorePaths(root_, *unflushed_, flushFailure_);
  if (flushFailure_) throw *flushFailure_;
}

void HostDrive::NextMedium() {
  // What was written went with the medium taken out, and the names given
  // out were the old medium's.
  DropRoot();
  writeBehind_.reset();
  unflushed_->Clear();
  flushFailure_.reset();
  folders_->Clear();
  access_->Forget();
}

std::optional<DosPath> HostDrive::DosPathOf(const std::vector<std::string>& hostNames) {
  DosPath dosPath;
  if (!Descend(hostNames, true, &dosPath)) return std::nullopt;
  return dosPath;
}
