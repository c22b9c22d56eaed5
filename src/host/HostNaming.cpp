/*
 * Reads a directory into a HostFolder, gives each entry a DOS name unique within it, and keeps
 * that result usable while the drive itself changes the directory. Use reads and Name assigns; the
 * bindings in given outlive a folder and win over freshly made names. Before changing a directory
 * a caller takes Current, and afterwards passes that pointer to Added, Removed or Bind, which
 * either patch the folder and call Touched or drop it through Forget. Adopt then accepts the
 * directory's new times at the next look. A folder pointer is dead once its folder is forgotten.
 */
#include "host/HostNaming.h"

#include <fcntl.h>

#include <cerrno>
#include <climits>

#include <dirent.h>
#include <memory>

#include "drive/DosName.h"
#include "drive/Fd.h"
#include "host/ConfinedPath.h"
#include "host/HostError.h"
#include "host/HostTime.h"

namespace {

// closedir also closes the descriptor fdopendir took over, which is why Use releases its Fd once
// the stream exists.
struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

}  // namespace

bool IsTemporaryName(const std::string& name) { return name.starts_with(TemporaryPrefix); }

bool IsHostName(const std::string& name) {
  // The view is given its length, 2, so that the NUL is searched for too; taken as a plain C
  // string it would end after the slash.
  return !name.empty() && name.size() <= NAME_MAX && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string::npos && !IsTemporaryName(name);
}

HostFolder* HostFolders::Use(const DirectoryKey& key, int directoryFd, const struct stat& opened, bool again,
                             const std::string& root, const std::string& relative, const Describer& describe) {
  // The clock is taken before the directory is read, so a change made during the reading does not
  // count as older than readAt.
  timespec now{};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  // A chain is opened for one operation: its directories stand as they
  // were opened, unless looked at again.
  struct stat st = opened;
  if (again && fstat(directoryFd, &st) != 0) return nullptr;
  if (again) Looked(key, st);
  const auto found = folders.find(key);
  // Adopt comes before Stands: it may move the kept times up to st's, and only then does a folder
  // the drive changed itself compare as unchanged.
  if (found != folders.end()) Adopt(found->second, st);
  if (found != folders.end() && Stands(found->second, st)) {
    // Read in the tick of its last change, it is read once more a tick later.
    const HostFolder& kept = found->second;
    // With a tick of 20 ms, an unsettled folder read at 1.000 s serves until 1.020 s and is then
    // read again; a settled one serves as long as its times stand.
    if (kept.settled || Nanoseconds(now) < Nanoseconds(kept.readAt) + TickOf(st)) return &found->second;
  }
  HostFolder folder;
  folder.modified = st.st_mtim;
  folder.changed = st.st_ctim;
  folder.readAt = now;
  // Times of the drive's own last change are settled once read a tick
  // after the read that was not: nothing else changed it meanwhile.
  const std::int64_t latest = std::max(Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim));
  // Last changed at 5.000 s with a 20 ms tick, a folder read at 5.010 s is unsettled and one read
  // at 5.030 s is settled.
  folder.settled = latest + TickOf(st) <= Nanoseconds(now) ||
                   (found != folders.end() && Stands(found->second, st) && found->second.ownTimes);

  Fd fd(OpenChild(directoryFd, ".", O_RDONLY | O_DIRECTORY));
  if (!fd.Valid()) {
    if (errno == EIO) ThrowDeviceError(errno, root + "/" + relative);
    Forget(key);
    return nullptr;
  }
  std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd.Get()));
  if (!dir) return nullptr;
  // Released only after fdopendir succeeded: from here on the stream owns the descriptor, and a
  // second close could hit an unrelated file.
  fd.Release();
  while (true) {
    // readdir returns null both at the end and on failure and leaves errno alone at the end, so a
    // stale EIO would pass for a failed reading.
    errno = 0;
    const dirent* entry = readdir(dir.get());
    if (entry == nullptr) {
      if (errno == EIO) ThrowDeviceError(errno, root + "/" + relative);
      break;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || IsTemporaryName(name)) continue;
    HostFolder::Item item;
    switch (entry->d_type) {
      case DT_DIR:
        item.directory = true;
        break;
      case DT_REG:
        break;
      case DT_LNK:
      case DT_UNKNOWN: {
        // Only these are looked at: where they lead, or what they are.
        const std::optional<HostFolder::Item> described = describe(name);
        // A loop goes into both sets, so loops stays a subset of unlisted; an entry that cannot be
        // described goes into unlisted alone.
        if (!described || described->loop) {
          folder.unlisted.insert(name);
          if (described) folder.loops.insert(name);
          continue;
        }
        item = *described;
        break;
      }
      default:
        folder.unlisted.insert(name);
        continue;  // fifos, sockets, devices are never listed
    }
    folder.Insert(name, std::move(item));
  }
  // The given and written marks live in the old folder's items: they are saved before the
  // assignment destroys them, and before Name, which reads given.
  if (found != folders.end()) Keep(key, found->second);
  // A map's nodes do not move, so the pointer returned survives reading other directories; a later
  // reading of this one replaces the contents behind it.
  HostFolder& kept = folders[key] = std::move(folder);
  Name(key, kept);
  return &kept;
}

void HostFolders::Note(const DirectoryKey& key, const std::string& dosName, const std::string& hostName) {
  Given& names = given[key];
  // emplace leaves an existing binding as it is, so noting a name again changes nothing; Bind
  // removes old bindings itself.
  names.byHost.emplace(hostName, dosName);
  names.byDos.emplace(dosName, hostName);
}

void HostFolders::Keep(const DirectoryKey& key, const HostFolder& folder) {
  for (const auto& [hostName, item] : folder.items) {
    if (item.given) Note(key, item.dosName, hostName);
    if (item.written) wrote[key].insert(hostName);
  }
}

void HostFolders::Forget(const DirectoryKey& key) {
  const auto found = folders.find(key);
  if (found == folders.end()) return;
  Keep(key, found->second);
  folders.erase(found);
}

// Taken starts with every noted DOS name, even one whose file has gone, so none is given to
// another file. Of FOO and foo, neither noted, FOO sorts first and takes the name; foo finds it
// taken, puts FOO into outnamed and waits for an alias.
void HostFolders::Name(const DirectoryKey& key, HostFolder& folder) {
  Given& names = given[key];
  folder.hostOf.clear();
  folder.outnamed.clear();
  std::unordered_set<std::string> taken;
  for (const auto& [dosName, hostName] : names.byDos) taken.insert(dosName);
  std::vector<std::pair<const std::string, HostFolder::Item>*> fresh, needAlias;
  for (auto* item : folder.InOrder()) {
    const auto bound = names.byHost.find(item->first);
    if (bound != names.byHost.end()) {
      item->second.dosName = bound->second;
      if (IsShortName(item->first) && UpperAscii(item->first) != bound->second) {
        folder.outnamed.insert(UpperAscii(item->first));
      }
    } else {
      fresh.push_back(item);
    }
  }
  for (auto* item : fresh) {
    std::string upper = UpperAscii(item->first);
    if (IsShortName(item->first) && taken.insert(upper).second) {
      item->second.dosName = std::move(upper);
    } else {
      if (IsShortName(item->first)) folder.outnamed.insert(upper);
      needAlias.push_back(item);
    }
  }
  std::unordered_map<std::string, int> nextNumber;
  for (auto* item : needAlias) {
    const AliasBasis basis = AliasBasisOf(item->first);
    // The number is kept by reference, so the search resumes where the last one of this basis
    // ended: the first entry takes 1, the next finds 1 taken and takes 2, the third starts at 2
    // and takes 3.
    int& number = nextNumber.try_emplace(basis.name + "." + basis.extension, 1).first->second;
    std::string alias = AliasName(basis, number);
    while (!taken.insert(alias).second) alias = AliasName(basis, ++number);
    item->second.dosName = std::move(alias);
  }
  for (const auto& [hostName, item] : folder.items) folder.hostOf[item.dosName] = hostName;
}

void HostFolders::Bind(const DirectoryKey& key, HostFolder* folder, const std::string& dosName,
                       const std::string& hostName) {
  Given& names = given[key];
  // Both old bindings go in both directions, keeping the maps one to one: with A for x and B for
  // y, binding A to y leaves only A for y.
  if (const auto held = names.byDos.find(dosName); held != names.byDos.end()) {
    names.byHost.erase(held->second);
    names.byDos.erase(held);
  }
  if (const auto had = names.byHost.find(hostName); had != names.byHost.end()) {
    names.byDos.erase(had->second);
    names.byHost.erase(had);
  }
  if (folder != nullptr && folder->hostOf.count(dosName) == 0 && folder->items.count(hostName) == 0) {
    // Nothing else named by it: the folder kept stays as good as read, and
    // its entry, marked given, is noted only when the folder goes (a copy
    // of many files keeps each name once).
    folder->Insert(hostName, {false, false, true, false, dosName});
    folder->hostOf[dosName] = hostName;
    if (IsShortName(hostName) && UpperAscii(hostName) != dosName) folder->outnamed.insert(UpperAscii(hostName));
    Touched(folder);
    return;
  }
  Forget(key);
  names.byDos[dosName] = hostName;
  names.byHost[hostName] = dosName;
}

void HostFolders::Looked(const DirectoryKey& key, const struct stat& st) {
  // Outside held steps no look may be reused, so none is stored.
  if (stepsHeld > 0) looks[key] = Look{steps, st};
}

bool HostFolders::LookAt(const DirectoryKey& key, int fd, struct stat& st) {
  if (stepsHeld > 0) {
    const auto look = looks.find(key);
    if (look != looks.end() && look->second.steps == steps) {
      st = look->second.st;
      return true;
    }
  }
  if (fstat(fd, &st) != 0) return false;
  Looked(key, st);
  return true;
}

void HostFolders::BeginSteps() {
  // Holds nest, and only the outermost starts a new number, which makes all earlier looks stale
  // without erasing them; each call needs its EndSteps.
  if (stepsHeld++ == 0) ++steps;
}

void HostFolders::Clear() {
  folders.clear();
  given.clear();
  written.clear();
  wrote.clear();
  looks.clear();
}

void HostFolders::Wrote(const DirectoryKey& key, const std::string& hostName) {
  const auto folder = folders.find(key);
  if (folder != folders.end()) {
    const auto item = folder->second.items.find(hostName);
    if (item != folder->second.items.end()) {
      item->second.written = true;
      return;
    }
  }
  wrote[key].insert(hostName);
}

// Both places are asked, since a folder read afresh starts with its written marks unset while the
// old ones were moved to wrote.
bool HostFolders::WroteIt(const DirectoryKey& key, const std::string& hostName) const {
  if (const auto folder = folders.find(key); folder != folders.end()) {
    const auto item = folder->second.items.find(hostName);
    if (item != folder->second.items.end() && item->second.written) return true;
  }
  const auto noted = wrote.find(key);
  return noted != wrote.end() && noted->second.count(hostName) != 0;
}

const std::string* HostFolders::Noted(const DirectoryKey& key, const std::string& dosName) {
  const Given& names = given[key];
  const auto bound = names.byDos.find(dosName);
  return bound == names.byDos.end() ? nullptr : &bound->second;
}

const std::string* HostFolders::HostNameOf(const DirectoryKey& key, const HostFolder* folder,
                                            const std::string& dosName) {
  // A noted name comes first and may stand for a host file that has gone since.
  if (const std::string* noted = Noted(key, dosName)) return noted;
  if (folder == nullptr) return nullptr;
  const auto named = folder->hostOf.find(dosName);
  return named == folder->hostOf.end() ? nullptr : &named->second;
}

HostFolder* HostFolders::Current(const DirectoryKey& key, int fd) {
  struct stat st{};
  return LookAt(key, fd, st) ? Current(key, st) : nullptr;
}

HostFolder* HostFolders::Current(const DirectoryKey& key, const struct stat& st) {
  const auto found = folders.find(key);
  if (found == folders.end()) return nullptr;
  Adopt(found->second, st);
  return Stands(found->second, st) ? &found->second : nullptr;
}

void HostFolders::Added(const DirectoryKey& key, int fd, HostFolder* folder, const std::string& hostName,
                        bool directory) {
  // A DOS name given out for a file gone since names the new entry made
  // under it.
  Given& names = given[key];
  const std::string upper = UpperAscii(hostName);
  const auto byDos = names.byDos.find(upper);
  struct stat st{};
  // Only ENOENT shows that the old holder is gone, and links are not followed, so a dangling link
  // still holds its name. This is done before the folder is looked at, as the binding matters
  // without one too.
  if (IsShortName(hostName) && byDos != names.byDos.end() && byDos->second != hostName &&
      !names.byHost.count(hostName) && fstatat(fd, byDos->second.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 &&
      errno == ENOENT) {
    names.byHost.erase(byDos->second);
    byDos->second = hostName;
    names.byHost[hostName] = upper;
  }
  if (folder == nullptr) return;
  const auto existing = folder->items.find(hostName);
  if (existing != folder->items.end()) {
    existing->second.directory = directory;
    existing->second.link = false;
    Touched(folder);
    return;
  }
  // A new entry under a DOS name takes that name when nothing else holds
  // or wants it.
  bool simple = IsShortName(hostName) && !folder->hostOf.count(upper) && !folder->outnamed.count(upper);
  // Patching must give the names a fresh reading would: a DOS name held, wanted or noted for
  // another entry could move others, so the folder is dropped instead.
  const auto byHost = names.byHost.find(hostName);
  if (byHost != names.byHost.end() && byHost->second != upper) simple = false;
  if (byDos != names.byDos.end() && byDos->second != hostName) simple = false;
  if (!simple) {
    Forget(key);
    return;
  }
  folder->Insert(hostName, {directory, false, false, false, upper});
  folder->hostOf[upper] = hostName;
  Touched(folder);
}

void HostFolders::Removed(const DirectoryKey& key, HostFolder* folder, const std::string& hostName) {
  if (folder == nullptr) return;
  const auto it = folder->items.find(hostName);
  if (it == folder->items.end()) {
    // An entry that was not listed changes no names, but its removal still changed the directory's
    // times.
    Touched(folder);
    return;
  }
  const std::string dosName = it->second.dosName;
  const std::string upper = UpperAscii(hostName);
  const std::string* noted = Noted(key, dosName);
  // A name given out stays taken: nothing else moves. So does a plain DOS
  // name no other entry wanted.
  const bool kept = it->second.given || (noted != nullptr && *noted == hostName);
  // With FOO and foo listed, removing FOO would let foo take that name at a reading; outnamed
  // holds FOO, so the folder is dropped rather than patched.
  const bool plain = IsShortName(hostName) && upper == dosName && dosName.find('~') == std::string::npos &&
                     !folder->outnamed.count(upper);
  if (!kept && !plain) {
    Forget(key);
    return;
  }
  // Noted before the entry is erased, as its given mark goes with it.
  if (it->second.given) Note(key, dosName, hostName);
  folder->hostOf.erase(dosName);
  folder->Erase(it);
  Touched(folder);
}

void HostFolders::Touched(HostFolder* folder) {
  if (folder == nullptr) return;
  // The fine clock: a change's times are never later than it, from
  // whichever clock the file system takes them.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  folder->ownPending = true;
  // Taken after the change, or the change's own times could lie beyond the limit; a later call
  // moves the limit on, so one Adopt covers several changes.
  folder->ownUntil = Nanoseconds(now);
}

void HostFolders::Adopt(HostFolder& folder, const struct stat& st) {
  if (!folder.ownPending || Stands(folder, st)) return;
  // Times older than those kept are an earlier look's, no later change.
  if (Nanoseconds(st.st_ctim) < Nanoseconds(folder.changed) ||
      std::max(Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim)) > folder.ownUntil) {
    return;
  }
  folder.modified = st.st_mtim;
  folder.changed = st.st_ctim;
  folder.ownTimes = true;
  folder.ownPending = false;
}
