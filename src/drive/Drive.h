#pragma once
#include <algorithm>
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "drive/DosName.h"
#include "drive/DosTime.h"
#include "drive/FileResult.h"
#include "drive/MediumRead.h"

// A path on one drive, from its root: the DOS names of its parts, upper case,
// without trailing blanks. Empty is the root.
using DosPath = std::vector<std::string>;


// The texts of several searches at once: the DOS names (as a search for
// one looks it up) and the patterns.
struct SearchNames {
  std::unordered_set<std::string> names;
  std::vector<std::string> patterns;
  // Whether one of them finds the DOS name (as MatchesPattern).
  bool Finds(const std::string& name) const {
    return names.count(name) != 0 || std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pattern) {
             return MatchesPattern(name, pattern);
           });
  }
};

// One directory entry as the drive shows it.
struct DirRecord {
  std::string name;  // "NAME.EXT" or "NAME", upper case 8.3
  std::uint8_t attribute = 0;  // 1 read-only, 2 hidden, 4 system, 8 label, 16 dir, 32 archive
  std::uint64_t size = 0;  // a host file may pass 4 GiB
  DosTime time;
  // The stored host file (device, inode), where the drive learnt it while
  // listing; inode 0 when not.
  std::uint64_t hostDevice = 0, hostInode = 0;
};

struct ClusterFigures {
  std::uint16_t totalClusters = 0;
  std::uint16_t sectorsPerCluster = 0;
  std::uint16_t bytesPerSector = 0;
  std::uint16_t freeClusters = 0;
};

// A medium's space in bytes. The cluster figures cap at 16 bits as on DOS;
// these are the exact totals behind them.
struct SpaceFigures {
  std::uint64_t totalBytes = 0;
  std::uint64_t freeBytes = 0;
};

// What tells a directory from every other directory of its drive, whatever
// path reaches it: a FAT directory's first cluster (0 the root), a host
// directory's device and inode. A walk of the tree enters each identity once,
// so that entries that loop (a directory that holds itself or an ancestor,
// one directory under two names) end it.
struct DirectoryIdentity {
  std::uint64_t device = 0;
  std::uint64_t number = 0;
  auto operator<=>(const DirectoryIdentity&) const = default;
};

// Identifies the stored file behind a name, so that two names of one file on
// two drives (one host directory under two letters) can be told.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::string image;  // for image drives: the image file's identity
  bool operator==(const FileIdentity&) const = default;
};

class FileReader {
 public:
  virtual ~FileReader() = default;
  // Bytes read (0 at the end), or -1 when the read failed.
  virtual long Read(std::uint8_t* buffer, std::size_t count) = 0;
  // Passes over count bytes from where it stands (a part of a file copied
  // alone); false when the file ends first or a read fails.
  virtual bool Skip(std::uint64_t count) {
    std::vector<std::uint8_t> buffer(std::min<std::uint64_t>(count, 64 * 1024));
    while (count > 0) {
      const long got = Read(buffer.data(), static_cast<std::size_t>(std::min<std::uint64_t>(count, buffer.size())));
      if (got <= 0) return false;
      count -= static_cast<std::uint64_t>(got);
    }
    return true;
  }
  // The file's date and time as they stood when it was opened.
  virtual DosTime Stamp() const = 0;
  // The stored file being read, as Drive::Identity names it.
  virtual FileIdentity Identity() const = 0;
  // The file's own name where it is more than its DOS name (a host name
  // that is no plain upper-case 8.3 name, a long name on an image), UTF-8;
  // empty where the DOS name is all there is.
  virtual std::string LongName() const { return {}; }
  // The whole file as its medium holds it, not as any cache does, for a
  // check of what was written (its digest against the digest of the bytes
  // given to the writer). What the drive wrote must have been flushed. By
  // default the bytes come through Read from where it stands, as on a drive
  // with no cache between it and its medium; a drive whose medium fails
  // throws DeviceError as Read does.
  virtual ReadBackResult ReadBackFromMedium(const ReadProgress& progress);
};

// A file being written. Its directory entry is final only after Commit; a
// writer destroyed without Commit removes what it wrote (no partial file).
class FileWriter {
 public:
  virtual ~FileWriter() = default;
  // Bytes stored; fewer than count when the medium is full; -1 on failure.
  virtual long Write(const std::uint8_t* buffer, std::size_t count) = 0;
  // Gives the file its date and time, closes it and makes its entry final:
  // the data first, then the allocation, then the entry, so that a process
  // killed at any point leaves every file committed before whole. Durable on
  // the medium only after the drive's Flush. False when that failed (the
  // file is then removed).
  virtual bool Commit(const DosTime& stamp) = 0;
  // The name the file is to carry beside its DOS name (UTF-8, the source's
  // LongName), given before Commit. False when the drive cannot store it:
  // the file then keeps its DOS name alone.
  virtual bool SetLongName(const std::string& /*name*/) { return false; }
  // Copies up to count bytes of the reader's file, from where the reader
  // stands, after what was written so far, without them passing through the
  // program (the host's kernel copies them). Bytes copied, 0 at the end of
  // the reader's file, -1 on failure (a full medium too); NoKernelCopy where
  // this writer and reader cannot, and the bytes go through Read and Write.
  static constexpr long NoKernelCopy = -2;
  virtual long CopyFrom(FileReader& /*reader*/, std::size_t /*count*/) { return NoKernelCopy; }
  // The names the file is stored under, once committed, where the drive
  // chose others than it was created by and given (another entry of its
  // directory held one equal to them in either letter case): its DOS name
  // and its own name (UTF-8). nullopt where it took the names asked for.
  struct StoredNames {
    std::string dosName, ownName;
  };
  virtual std::optional<StoredNames> Renamed() const { return std::nullopt; }
};

// Why an open or a create gave nothing, where only the drive can tell it
// (what the directory shows, a caller can see for itself).
enum class Refusal {
  Unknown,
  Link,  // the host name is a symbolic link the drive does not follow
  Name,  // the host refused the name
};

// One drive letter's storage: a host directory or a FAT disk image. Device
// failures throw DeviceError; everything else is a result: what yields a
// value gives nullopt (or no object) where there is none, what yields none
// gives a FileResult.
class Drive {
 public:
  virtual ~Drive() = default;

  // The entries of a directory in the drive's order ("." and ".." of
  // subdirectories included, volume label included for the root), or nullopt
  // when the path is no existing directory.
  virtual std::optional<std::vector<DirRecord>> ListDirectory(const DosPath& directory) = 0;
  // ListDirectory narrowed to the entries a search for one DOS name or
  // pattern finds, without the other entries' details where the drive can
  // look names up.
  virtual std::optional<std::vector<DirRecord>> ListEntry(const DosPath& directory, const std::string& name) {
    std::optional<std::vector<DirRecord>> records = ListDirectory(directory);
    if (records) std::erase_if(*records, [&](const DirRecord& record) { return !MatchesPattern(record.name, name); });
    return records;
  }

  // ListDirectory narrowed to the entries any of several searches finds (as
  // ListEntry with each name or pattern would), each entry once, read from
  // the directory once.
  virtual std::optional<std::vector<DirRecord>> ListEntries(const DosPath& directory, const SearchNames& names) {
    std::optional<std::vector<DirRecord>> records = ListDirectory(directory);
    if (records) std::erase_if(*records, [&](const DirRecord& record) { return !names.Finds(record.name); });
    return records;
  }

  // ListDirectory narrowed to the subdirectories ("." and ".." left out), as
  // a walk of the tree wants them: names and attributes; a drive that can
  // tell a directory without looking at it may leave the date and time out.
  virtual std::optional<std::vector<DirRecord>> ListSubdirectories(const DosPath& directory) {
    std::optional<std::vector<DirRecord>> records = ListDirectory(directory);
    if (records) KeepSubdirectories(*records);
    return records;
  }
  // The names of the links in the directory that lead back to it or to a
  // directory above it: never listed, for a walk through them would never
  // end. Only a drive that follows links has them.
  virtual std::vector<std::string> LinkLoops(const DosPath& /*directory*/) { return {}; }
  // The same, and the identity of the directory listed where the drive can
  // tell it.
  struct Subdirectories {
    std::vector<DirRecord> records;
    std::optional<DirectoryIdentity> identity;
  };
  virtual std::optional<Subdirectories> ListSubdirectoriesAndIdentity(const DosPath& directory) {
    std::optional<std::vector<DirRecord>> records = ListSubdirectories(directory);
    if (!records) return std::nullopt;
    return Subdirectories{std::move(*records), std::nullopt};
  }

  // Opens an existing ordinary file for reading; null when there is none.
  virtual std::unique_ptr<FileReader> OpenRead(const DosPath& file) = 0;
  // Creates a file, emptying an existing one of that name (as DOS does; a
  // drive may instead keep it whole until Commit replaces it); null when it
  // cannot be created, or when the existing file is the stored file sparing
  // names (the source of a copy: emptying it would lose it).
  virtual std::unique_ptr<FileWriter> Create(const DosPath& file, const FileIdentity* sparing) = 0;
  std::unique_ptr<FileWriter> Create(const DosPath& file) { return Create(file, nullptr); }
  // Why the last OpenRead or Create gave null.
  virtual Refusal LastRefusal() const { return Refusal::Unknown; }
  // Creates a file that shows under its name from the start, grows as it is
  // written and keeps whatever reached the medium, also when a write or
  // Commit fails, each write (up to 64 KiB) whole or not at all: a log, which must never vanish the way a partial copy does
  // (Create may write a copy aside and give it its name only at Commit).
  virtual std::unique_ptr<FileWriter> CreateKept(const DosPath& file) { return Create(file); }

  // Deletes an ordinary file: Done, or PathNotFound, FileNotFound,
  // AccessDenied (read-only, a directory, or the host refused).
  virtual FileResult Delete(const DosPath& file) = 0;
  // Creates the last part of the path: Done, or PathNotFound (no parent),
  // AccessDenied (the name is taken or unusable, or there is no room).
  virtual FileResult MakeDirectory(const DosPath& directory) = 0;
  // The directory of that own name (UTF-8, as a reader's LongName gives a
  // file's; empty: the DOS name alone) in parent, made where there is none,
  // its DOS name dosName where that is free; an existing one of that name
  // serves as it is. Its DOS name; nullopt when it cannot be made.
  virtual std::optional<std::string> MakeNamedDirectory(const DosPath& parent, const std::string& dosName,
                                                        const std::string& ownName) {
    (void)ownName;
    DosPath directory = parent;
    directory.push_back(dosName);
    if (MakeDirectory(directory) == FileResult::Done) return dosName;
    std::optional<std::vector<DirRecord>> records = ListSubdirectories(parent);
    if (records && std::any_of(records->begin(), records->end(), [&](const DirRecord& r) { return r.name == dosName; }))
      return dosName;
    return std::nullopt;
  }
  // A directory's own name as MakeNamedDirectory takes it; empty where its
  // DOS name is all it has.
  virtual std::string DirectoryOwnName(const DosPath& /*directory*/) { return {}; }
  // Removes an empty directory: Done, or PathNotFound, FileNotFound (no
  // such directory), AccessDenied (it holds anything, or cannot go).
  virtual FileResult RemoveDirectory(const DosPath& /*directory*/) { return FileResult::AccessDenied; }
  // True when the directory can take no further entry (a FAT root holds a
  // fixed number; a subdirectory grows only into a free cluster). Given a
  // file's own name (UTF-8): also when it has no room for the entries a
  // file of that name takes, where the drive stores long names in entries.
  virtual bool DirectoryFull(const DosPath& /*directory*/, const std::string& /*ownName*/ = {}) { return false; }
  // Whether a new file of the own name takes a further cluster of the
  // directory for its entries (none free for it and its long name): room
  // the file's bytes must leave.
  virtual bool EntryGrowsDirectory(const DosPath& /*directory*/, const std::string& /*ownName*/) { return false; }
  // Sets a file's date and time: Done, or FileNotFound, PathNotFound,
  // AccessDenied (a directory, or the host refused).
  virtual FileResult SetStamp(const DosPath& file, const DosTime& stamp) = 0;

  virtual ClusterFigures Figures() = 0;
  // By default the products of the cluster figures, exact on a FAT medium.
  virtual SpaceFigures Space() {
    const ClusterFigures f = Figures();
    const std::uint64_t cluster = std::uint64_t{f.sectorsPerCluster} * f.bytesPerSector;
    return {f.totalClusters * cluster, f.freeClusters * cluster};
  }
  virtual std::uint8_t MediaByte() = 0;
  // The 11-character label, or nullopt when the drive has none.
  virtual std::optional<std::string> VolumeLabel() = 0;
  virtual std::optional<FileIdentity> Identity(const DosPath& file) = 0;
  // The file read back from the medium (FileReader::ReadBackFromMedium);
  // Vanished where OpenRead finds no file.
  ReadBackResult ReadBackFromMedium(const DosPath& file, const ReadProgress& progress);

  // Makes everything written so far durable on the medium (for an image, the
  // image file on its host disk). After a failure the lost writes cannot be
  // told from the stored ones, so every later Flush fails too, until the
  // next medium.
  virtual void Flush() = 0;

  // The user has been asked for the next diskette and pressed a key: a set of
  // images moves to its next member, any other medium is looked at afresh.
  virtual void NextMedium() = 0;
  // Whether a medium is in the drive: false for a set's member that was
  // never made (the set ends before it).
  virtual bool HasMedium() { return true; }
  // Which diskette of a set is in the drive (1 for everything else).
  virtual int MediumNumber() const { return 1; }

  // How the drive's medium changes: not at all (a fixed disk), by the user's
  // hand (a removable host folder, a single image), or by the drive itself
  // (a numbered set of images, which SelectMedium moves through).
  enum class MediumChange { None, ByHand, BySet };
  virtual MediumChange Changes() const { return MediumChange::None; }
  // A set puts its diskette number in the drive (1 and up), to be read
  // afresh as after NextMedium; others ignore it.
  virtual void SelectMedium(int /*number*/) {}
  // The host name of the medium in the drive (an image's file name), empty
  // where there is none to tell.
  virtual std::string MediumName() const { return {}; }

  // A new command starts: names the drive gave out during the last one may
  // change, and what it holds of its medium may have been changed by another
  // program since.
  virtual void BeginCommand() {}

  // The steps of one piece of work (one file of a transfer) come between
  // these two: the drive may look at what another program changed on its
  // medium once for all of them, rather than at every step. They nest.
  virtual void BeginSteps() {}
  virtual void EndSteps() {}

 protected:
  // Leaves the subdirectories of a listing ("." and ".." left out).
  static void KeepSubdirectories(std::vector<DirRecord>& records) {
    std::erase_if(records, [](const DirRecord& record) {
      return (record.attribute & 16) == 0 || record.name == "." || record.name == "..";
    });
  }
};
