#pragma once
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <unordered_map>

// One look at a directory entry, not through a link: its status, and what
// the host tells beside it of whether it may be written.
struct EntryLook {
  struct stat st{};
  bool immutableKnown = false;  // the file system tells the immutable flag
  bool immutable = false;
  bool mountKnown = false;
  std::uint64_t mount = 0;  // the mount it lies on
};

// The entry's look; false (errno) when it is not there.
bool LookAtEntry(int directoryFd, const std::string& name, EntryLook& look);

// Whether the user may write a file, as the host's access check tells:
// told by the file's own bits where the user owns it (which no access list
// can narrow) on a mount that takes writes and it is not immutable, else
// asked of the host. The mounts' state is learnt once each.
class WriteAccess {
 public:
  bool MayWrite(int directoryFd, const std::string& name, const EntryLook& look);
  // Mounts may have been changed since (a new command).
  void Forget() { readOnlyMounts_.clear(); }

 private:
  uid_t user_ = geteuid();
  std::unordered_map<std::uint64_t, bool> readOnlyMounts_;
};
