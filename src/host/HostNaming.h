#pragma once
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

// Copies are written under this prefix and renamed into place; such names
// are never shown, whoever left them.
constexpr std::string_view TemporaryPrefix = ".~korvane.";

bool IsTemporaryName(const std::string& name);

// A name a file of a directory can be given: one part of a path, within
// the host's length, and none the drive hides as its own.
bool IsHostName(const std::string& name);

// A directory by its device and inode.
using DirectoryKey = std::pair<std::uint64_t, std::uint64_t>;
struct DirectoryKeyHash {
  std::size_t operator()(const DirectoryKey& key) const {
    return std::hash<std::uint64_t>{}(key.first * 0x9E3779B97F4A7C15u ^ key.second);
  }
};

// What one reading of a directory found, named: the entries the drive lists
// (by host name, in byte order) and each one's DOS name, with the
// directory's times when it was read.
struct HostFolder {
  struct Item {
    bool directory = false;
    bool link = false;   // leads, within the root, to what it is listed as
    bool given = false;  // its DOS name was given out in the command
    bool written = false;  // the drive wrote it in the command
    std::string dosName;
    bool loop = false;  // a link to its own directory or one above: never listed
  };
  using Items = std::unordered_map<std::string, Item>;
  Items items;  // changed only through Insert and Erase, which keep InOrder right
  std::unordered_set<std::string> unlisted;  // the other entries read (fifos, links leading out)
  std::set<std::string> loops;               // of them, the links that lead back into the tree above
  std::unordered_map<std::string, std::string> hostOf;  // DOS name -> host name
  std::unordered_set<std::string> outnamed;  // DOS names a host name would take but another holds
  timespec modified{}, changed{};
  timespec readAt{};      // the clock when it was read
  bool settled = false;   // its times were older than a tick of the clock then
  bool ownTimes = false;  // its times are those of the drive's own last change
  // The drive changed it since its times were last seen: times no later
  // than ownUntil (the clock just after that change) are the drive's own.
  bool ownPending = false;
  std::int64_t ownUntil = 0;

  Item& Insert(const std::string& hostName, Item item) {
    ordered_ = false;
    return items.insert_or_assign(hostName, std::move(item)).first->second;
  }
  void Erase(Items::iterator item) {
    ordered_ = false;
    items.erase(item);
  }
  // The entries in the byte order of their host names, sorted when first
  // wanted after a change.
  const std::vector<Items::value_type*>& InOrder() {
    if (!ordered_) {
      order_.clear();
      order_.reserve(items.size());
      for (auto& item : items) order_.push_back(&item);
      std::sort(order_.begin(), order_.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
      ordered_ = true;
    }
    return order_;
  }

 private:
  std::vector<Items::value_type*> order_;
  bool ordered_ = false;
};

// The folders a drive keeps, and the DOS names given out during the
// command: a name given keeps its host file (and stays taken when that
// goes) until the next command. The folder kept marks the names it gave;
// they are noted here, both ways, when its entry or the folder goes.
struct HostFolders {
  struct Given {
    std::unordered_map<std::string, std::string> byHost, byDos;
  };
  std::map<DirectoryKey, HostFolder> folders;
  std::map<DirectoryKey, Given> given;
  // The files the drive wrote in place during the command (device, inode),
  // and by directory the host names of the copies it wrote whose folder has
  // gone since (a folder kept marks its own): a copy taking its own name
  // never replaces one of them, which may be the only copy of a file moved
  // here.
  std::unordered_set<DirectoryKey, DirectoryKeyHash> written;
  std::map<DirectoryKey, std::unordered_set<std::string>> wrote;
  // The last look at each directory's times. While steps are held (the
  // steps of one file of a transfer), a look serves for the rest of them;
  // else each look is taken afresh.
  struct Look {
    std::uint64_t steps = 0;
    struct stat st{};
  };
  std::unordered_map<DirectoryKey, Look, DirectoryKeyHash> looks;
  int stepsHeld = 0;
  std::uint64_t steps = 0;  // counts the pieces of work held

  // What a link or an entry of unknown kind is listed as; nullopt when it
  // is not listed.
  using Describer = std::function<std::optional<HostFolder::Item>(const std::string& hostName)>;
  // The kept folder of an open directory (as it stood when opened, or as it
  // stands now with again), read afresh when it changed since it was read;
  // null when it cannot be read. root and relative: its host path, for what
  // a failure tells.
  HostFolder* Use(const DirectoryKey& key, int directoryFd, const struct stat& opened, bool again,
                  const std::string& root, const std::string& relative, const Describer& describe);

  void Note(const DirectoryKey& key, const std::string& dosName, const std::string& hostName);
  // The names a folder gave, noted before it is read afresh or dropped.
  void Keep(const DirectoryKey& key, const HostFolder& folder);
  void Forget(const DirectoryKey& key);

  // Names every entry of a folder: names given before keep their files; of
  // the others, DOS names first, the first of names differing only in case
  // keeping it; then aliases for the rest, each the lowest free number of
  // its basis, all in the sorted order of the host names.
  void Name(const DirectoryKey& key, HostFolder& folder);

  // A file the drive has just given its own host name, under the DOS name
  // it was created by: that name names it for the rest of the command, and
  // whatever held the name before takes another at the next reading.
  void Bind(const DirectoryKey& key, HostFolder* folder, const std::string& dosName, const std::string& hostName);

  // Marks the name of an entry given out.
  static void Give(HostFolder& folder, const std::string& hostName) {
    const auto item = folder.items.find(hostName);
    if (item != folder.items.end()) item->second.given = true;
  }
  // The host name a DOS name was given to and noted for; nullptr when none.
  const std::string* Noted(const DirectoryKey& key, const std::string& dosName);
  // The host name a DOS name stands for: the one noted for it, else the
  // kept folder's; nullptr when neither has it.
  const std::string* HostNameOf(const DirectoryKey& key, const HostFolder* folder, const std::string& dosName);

  // The directory's times as looked at in the steps held, else as they
  // stand now; false when they cannot be looked at.
  bool LookAt(const DirectoryKey& key, int fd, struct stat& st);
  void Looked(const DirectoryKey& key, const struct stat& st);
  void BeginSteps();
  void EndSteps() { --stepsHeld; }
  // Whether steps are held and what is looked at once in them was.
  bool Held(std::uint64_t lookedIn) const { return stepsHeld > 0 && lookedIn == steps; }
  // Everything kept goes (a new command, another medium).
  void Clear();

  // A copy the drive has just named in a directory.
  void Wrote(const DirectoryKey& key, const std::string& hostName);
  // Whether the drive wrote the entry of that host name in the command.
  bool WroteIt(const DirectoryKey& key, const std::string& hostName) const;

  // The kept folder of an open directory when the directory still stands as
  // it was read (taken just before the drive changes it itself).
  HostFolder* Current(const DirectoryKey& key, int fd);
  // The same by the directory as it was looked at just now.
  HostFolder* Current(const DirectoryKey& key, const struct stat& st);

  // After the drive's own change to a directory: what it changed is applied
  // to the folder taken as current just before, which then stands for the
  // directory's new times. A change that renames other entries, or a folder
  // not current before, is read afresh at its next use.
  void Added(const DirectoryKey& key, int fd, HostFolder* folder, const std::string& hostName, bool directory);
  void Removed(const DirectoryKey& key, HostFolder* folder, const std::string& hostName);

  // The drive's own change to a directory (one no listing shows, too: a
  // temporary file): the times the directory shows next, up to now, are
  // taken as the drive's own, looked at only when next wanted. Another's
  // change in the same tick may pass for the drive's own, as one in the
  // tick of the directory's times may leave them as they were.
  static void Touched(HostFolder* folder);
  // Takes times the directory shows as the drive's own, where they are.
  static void Adopt(HostFolder& folder, const struct stat& st);


  static bool Same(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }
  static bool Stands(const HostFolder& folder, const struct stat& st) {
    return Same(folder.modified, st.st_mtim) && Same(folder.changed, st.st_ctim);
  }
};
