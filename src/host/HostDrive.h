#pragma once
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drive/DeviceError.h"
#include "drive/Drive.h"

// Host paths written and not yet flushed (shared with the drive's writers).
struct UnflushedPaths;
// The directories a drive has read, with the names it gave out (shared with
// the drive's writers, which keep them in step with what they change).
struct HostFolders;
struct HostFolder;
// How the drive's copies are written aside (shared with the drive's writers).
struct TemporaryFiles;
class WriteBehind;
class LocalTimes;
class WriteAccess;
// The directories open from the root down.
struct DirectoryChain;

// A host disk's space as clusters of 512-byte sectors in 16-bit counts:
// the cluster grows (a power of two) until the disk's clusters fit, so that
// the counts and the bytes tell the same story; on a disk too large even
// for that, the count stops at 65535 and the free clusters keep the free
// bytes' share of it.
ClusterFigures HostClusterFigures(const SpaceFigures& space);

// A drive over a host directory. A DOS name reaches the host only as a valid
// 8.3 name within one directory (an upper-case one is tried as it stands,
// any other is looked up in a listing of the directory), so no typed text
// ever becomes a host path. Every host entry is reached from the root's
// directory one name at a time, never through a symbolic link the kernel
// follows: a link is read and walked here, and one that leads out of the
// root (or back up to one of its own parent directories) names nothing, even
// when it is swapped in while the drive looks. Host names that are DOS names
// show upper-cased; the others get ~N aliases, numbered in the sorted order
// of the host names, and a name once given keeps its host file until the
// next command begins. A directory lists in the byte order of its host
// names, as ls shows them in the C locales. Each directory read is kept
// (its entries and names) while its identity and its change and
// modification times stay the same, so that a name is looked up without
// reading the directory again; the drive's own changes are applied to what
// is kept. A copy is written aside, as a file of no name where the host
// makes one (else under a hidden temporary name), and named only once it is
// whole: by the source's own name when it has one (FileWriter::SetLongName),
// which its DOS name then names for the rest of the command. Readers give
// the host name as the file's own where the DOS name is not it. Flush syncs
// what was written since the last one, then the directories.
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
  // nullopt also for a directory that may be searched but not read.
  std::optional<std::vector<DirRecord>> ListEntries(const DosPath& directory, const SearchNames& names) override;
  // From the kinds the directory tells: only links and entries of an
  // unknown kind are looked at.
  std::optional<std::vector<DirRecord>> ListSubdirectories(const DosPath& directory) override;
  std::vector<std::string> LinkLoops(const DosPath& directory) override;
  // The identity: the device and inode of the directory listed.
  std::optional<Subdirectories> ListSubdirectoriesAndIdentity(const DosPath& directory) override;
  std::unique_ptr<FileReader> OpenRead(const DosPath& file) override;
  using Drive::Create;
  std::unique_ptr<FileWriter> Create(const DosPath& file, const FileIdentity* sparing) override;
  // In place, each write straight to the file, never removed.
  std::unique_ptr<FileWriter> CreateKept(const DosPath& file) override;
  Refusal LastRefusal() const override { return lastRefusal_; }
  FileResult RemoveDirectory(const DosPath& directory) override;
  FileResult Delete(const DosPath& file) override;
  FileResult MakeDirectory(const DosPath& directory) override;
  std::optional<std::string> MakeNamedDirectory(const DosPath& parent, const std::string& dosName,
                                                const std::string& ownName) override;
  std::string DirectoryOwnName(const DosPath& directory) override;
  FileResult SetStamp(const DosPath& file, const DosTime& stamp) override;
  ClusterFigures Figures() override;
  SpaceFigures Space() override;
  std::uint8_t MediaByte() override;
  std::optional<std::string> VolumeLabel() override;
  std::optional<FileIdentity> Identity(const DosPath& file) override;
  void Flush() override;
  void NextMedium() override;
  MediumChange Changes() const override {
    return options_.removable ? MediumChange::ByHand : MediumChange::None;
  }
  void BeginCommand() override;
  // The root and each directory's times are looked at once in the steps.
  void BeginSteps() override;
  void EndSteps() override;

  // The canonical host path of the root.
  const std::string& Root() const { return root_; }

  // The DOS path of a directory given by its host names from the root;
  // nullopt when one of them is not listed as a directory.
  std::optional<DosPath> DosPathOf(const std::vector<std::string>& hostNames);

 private:
  using Chain = DirectoryChain;
  struct Entry {
    std::string hostName;
    DirRecord record;
    bool link = false;  // a symbolic link leading to what it describes
    bool loop = false;  // one leading to its own directory or above, not described
  };
  struct Located;

  // The kept folder of a directory, read afresh when it changed since it
  // was read (as the chain found it, or as it stands now with again); null
  // when it cannot be read.
  HostFolder* Use(const Chain& directory, bool again = false);
  // The entry a DOS name names in a directory, described (none when no
  // listed entry has that name, or not any more); false when the directory
  // cannot be read.
  bool Lookup(const Chain& directory, const std::string& dosName, std::optional<Entry>& found);
  // Whether a search for the name is one of the listing's (a pattern, a
  // name no DOS name can be, "." and ".." and the label), not a lookup.
  bool OfTheListing(const DosPath& directory, const std::string& name) const;
  // The listed entries whose DOS names any of the patterns finds (all
  // without them), in name order; directories only and not looked at where
  // their kind is known, with directoriesOnly. identity, where given, takes
  // the directory's.
  std::optional<std::vector<DirRecord>> Select(const DosPath& directory, const SearchNames* patterns,
                                               bool directoriesOnly,
                                               std::optional<DirectoryIdentity>* identity = nullptr);
  // Fills every field of an entry from its host file; false when it is not
  // to be listed (gone, a link out of the root, neither file nor directory).
  bool Describe(const Chain& directory, Entry& entry) const;
  // The directory reached from the root through the names (DOS names, or
  // host names), noting the DOS names on the way.
  std::optional<Chain> Descend(const std::vector<std::string>& names, bool byHostName, DosPath* dosPath);
  // nullopt when the parent directory is missing; no entry when the name is.
  std::optional<Located> Locate(const DosPath& file);
  // The directory and host name of what an entry finally names (through a
  // link inside the root); false when that leads nowhere.
  bool Target(const Located& located, Chain& directory, std::string& name) const;
  std::unique_ptr<FileWriter> MakeWriter(const DosPath& file, const FileIdentity* sparing, bool inPlace);
  // The root, held open through a command step: a held root serves while
  // the root's path still names that very directory (which, held, no other
  // directory can be mistaken for), else the path is opened afresh. The
  // path is looked at by every step, or once by steps held.
  Chain OpenRoot();
  void DropRoot();
  void CheckRoot() const;

  std::string root_;
  Options options_;
  std::shared_ptr<UnflushedPaths> unflushed_;
  std::optional<DeviceError> flushFailure_;
  Refusal lastRefusal_ = Refusal::Unknown;
  std::shared_ptr<HostFolders> folders_;
  std::shared_ptr<TemporaryFiles> temporaries_;
  std::shared_ptr<LocalTimes> times_;  // shared with the drive's writers
  std::unique_ptr<WriteAccess> access_;
  std::unique_ptr<Chain> heldRoot_;
  std::unique_ptr<WriteBehind> writeBehind_;  // while many files wait for the flush
  std::uint64_t rootCheckedIn_ = 0;  // the steps the held root was last checked in
};
