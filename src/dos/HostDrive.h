#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dos/DeviceError.h"
#include "dos/Drive.h"

// Host paths written and not yet flushed (shared with the drive's writers).
struct UnflushedPaths;

// A drive over a host directory. A DOS name reaches the host only as a valid
// 8.3 name within one directory (an upper-case one is tried as it stands,
// any other is looked up in a listing of the directory), so no typed text
// ever becomes a host path: a name holding '/', an absolute host path, ".."
// above the root and symbolic links that lead out of the root (or back up to
// one of their own parent directories) all name nothing. Host names that are
// DOS names show upper-cased; the others get ~N aliases, numbered in the
// sorted order of the host names. Finding a name reads the directory's names
// and looks closer only at the match. Flush syncs the files written since
// the last one, then their directories.
class HostDrive : public Drive {
 public:
  struct Options {
    bool removable = false;              // a diskette drive (media 0xF0)
    std::optional<std::string> label;    // up to 11 characters
  };

  // root: an existing host directory (made canonical here).
  HostDrive(const std::string& root, Options options);
  ~HostDrive() override;

  std::optional<std::vector<DirRecord>> ListDirectory(const DosPath& directory) override;
  std::optional<std::vector<DirRecord>> ListEntry(const DosPath& directory, const std::string& name) override;
  std::unique_ptr<FileReader> OpenRead(const DosPath& file) override;
  using Drive::Create;
  std::unique_ptr<FileWriter> Create(const DosPath& file, const FileIdentity* sparing) override;
  // In place, each write straight to the file, never removed.
  std::unique_ptr<FileWriter> CreateKept(const DosPath& file) override;
  bool Delete(const DosPath& file) override;
  bool MakeDirectory(const DosPath& directory) override;
  int SetStamp(const DosPath& file, const DosTime& stamp) override;
  ClusterFigures Figures() override;
  SpaceFigures Space() override;
  std::uint8_t MediaByte() override;
  std::optional<std::string> VolumeLabel() override;
  std::optional<FileIdentity> Identity(const DosPath& file) override;
  void Flush() override;
  void NextMedium() override;

  // The canonical host path of the root.
  const std::string& Root() const { return root_; }

  // The DOS path of a directory given by its host names from the root;
  // nullopt when one of them is not listed as a directory.
  std::optional<DosPath> DosPathOf(const std::vector<std::string>& hostNames);

 private:
  struct Entry {
    std::string hostName;
    DirRecord record;
    bool described = false;  // every field filled, not only the kind
  };
  struct Listing {
    std::vector<Entry> entries;  // in the host's order
    DosTime stamp;               // the directory's own (Full only)
  };
  struct Located {
    std::string directory;  // host path of the parent
    std::optional<Entry> entry;
  };

  // The canonical path of a directory being scanned, found when a link
  // needs it.
  struct CanonicalParent {
    bool known = false;
    std::string path;
  };

  // Names: kinds, names and the hidden bit only, as far as the directory
  // itself tells them (for finding a path); Full: every field. With only,
  // the listing keeps just the entry of that DOS name, described.
  enum class Detail { Names, Full };
  std::optional<Listing> Scan(const std::string& hostDirectory, Detail detail, const std::string* only = nullptr);
  // Fills every field of an entry from its host file; false when it is not
  // to be listed (gone, a link out of the root, neither file nor directory).
  bool Describe(int directoryFd, const std::string& hostDirectory, Entry& entry, CanonicalParent& parent) const;
  // The host path of the directory reached from the root through the names
  // (DOS names, or host names), noting the DOS names on the way.
  std::optional<std::string> Descend(const std::vector<std::string>& names, bool byHostName, DosPath* dosPath);
  std::optional<std::string> HostDirectory(const DosPath& directory);
  // nullopt when the parent directory is missing; no entry when the name is.
  std::optional<Located> Locate(const DosPath& file);
  void NameEntries(std::vector<Entry>& entries) const;
  bool LeadsOut(const std::string& hostDirectory, const std::string& name, CanonicalParent& parent) const;
  void CheckRoot() const;
  // Makes one written file or directory durable; false when it failed.
  bool SyncPath(const std::string& path, bool directory);

  std::string root_;
  Options options_;
  std::shared_ptr<UnflushedPaths> unflushed_;
  std::optional<DeviceError> flushFailure_;
};
