#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "drive/DeviceError.h"
#include "drive/Drive.h"
#include "drive/OemCodePage.h"
#include "fat/FatAllocation.h"
#include "fat/FatBootSector.h"
#include "fat/FatDirEntry.h"
#include "fat/FatDirectories.h"
#include "fat/FatDirectoryCache.h"
#include "fat/FatReadAhead.h"
#include "fat/FatImageFile.h"
#include "fat/FatTable.h"

// A FAT12 or FAT16 volume in an open image file. The first FAT is kept in
// memory, and every directory once read, with an index of its names, until
// the volume is read afresh or a new command starts. Every change is
// written in an order that leaves the image consistent if the process dies
// between two writes: data, then every FAT copy, then the directory entry.
// A new file's entry is written only then, whole, and a replaced file stays
// whole until it is, so a process killed meanwhile leaves at most clusters
// no entry owns. Changes reach the medium on Flush. Before the first change after the volume was read the
// whole table and tree are checked, and a damaged volume is never written.
//
// Another program may change the image file while it is open: every touch
// looks at the file's size and times (the reads of a drive's steps once
// every HeldLook), every change and every write of the
// table compare the table on the medium with the one we last stored, and
// what changed is read afresh. A change found while a file is being written
// fails that file with DeviceError DeviceIoError, and one found before our
// changes were flushed fails every later Flush until the next command: they
// may have been overwritten.
class FatVolume : public std::enable_shared_from_this<FatVolume> {
 public:
  // Throws DeviceError DiskMediaError when the file holds no FAT12 or FAT16 volume.
  static std::shared_ptr<FatVolume> Open(FatImageFile file);

  const FatImageFile& File() const { return file_; }

  // The same file opened for writing as well, for a volume opened read-only.
  void TakeWritableFile(FatImageFile file);
  // While set, every change is refused with DeviceError WriteLocked.
  void LockWrites(bool locked) { writeLocked_ = locked; }
  // Compares the boot sector and the table on the medium with what is held,
  // and reads the volume afresh when they differ (at the start of every
  // command and of every change).
  void CheckMedium();
  // Another medium took the file's place: every later touch fails with 57.
  void Retire() { retired_ = true; }
  bool Retired() const { return retired_; }
  // True when changes were committed since the last successful Flush.
  bool Unflushed() const { return committedSinceFlush_; }
  // A new command starts: changes lost to another program were reported by
  // the last one's Flush.
  void ForgetLostChanges() { lost_ = false; }
  // Short names are read in this code page (850 unless the drive says).
  void UseCodePage(OemCodePage page);
  // A new command starts: the files written so far are older files now.
  void ForgetWritten() { written_.clear(); }
  // While held (by each drive in its steps, Drive::BeginSteps), a look at
  // the image file's size and times serves the touches of the next
  // HeldLook, not only its own; a look that finds a change reads the volume
  // afresh. A file's commit always looks.
  void HoldLooks() { ++looksHeld_; }
  void ReleaseLooks() {
    if (looksHeld_ > 0 && --looksHeld_ == 0) lookedInHold_ = false;
  }
  static constexpr std::chrono::milliseconds HeldLook{20};
  // A new command starts: the directories are read again when next needed
  // (another program may have changed them without the file showing it).
  void ForgetDirectories() {
    directories_.Clear();
    readAhead_.Drop();
  }

  // The directory's entries; cluster, where given, takes its first cluster
  // (0 for the root).
  std::optional<std::vector<DirRecord>> ListDirectory(const DosPath& directory, std::uint32_t* cluster = nullptr);
  // The entries a search for the DOS name (no wildcards) finds, looked up
  // without going through the others.
  std::optional<std::vector<DirRecord>> ListEntry(const DosPath& directory, const std::string& name);
  std::unique_ptr<FileReader> OpenRead(const DosPath& file);
  // Null also when the existing file is the one sparing names, or another
  // writer is making a file of that name. Shown: the entry is written at
  // once, empty, and grows at Commit (a log); else it is written at Commit.
  std::unique_ptr<FileWriter> Create(const DosPath& file, const DosTime& now, const FileIdentity* sparing = nullptr,
                                     bool shown = false);
  FileResult Delete(const DosPath& file);
  FileResult MakeDirectory(const DosPath& directory, const DosTime& now);
  // As Drive::MakeNamedDirectory: the long name beside the DOS name, the
  // DOS name's first free alias where another entry holds it.
  std::optional<std::string> MakeNamedDirectory(const DosPath& parent, const std::string& dosName,
                                                const std::string& ownName, const DosTime& now);
  std::string DirectoryOwnName(const DosPath& directory);
  // An empty directory ("." and ".." only).
  FileResult RemoveDirectory(const DosPath& directory);
  // No free entry, and no way to grow: the root, or no free cluster. Given
  // a file's own name: also when the root holds no run of free entries for
  // it and its long name.
  bool DirectoryFull(const DosPath& directory, const std::string& ownName = {});
  // Whether the entry of a new file of the own name takes a further cluster
  // of the (sub)directory: no run of free entries for it and its long name.
  bool EntryGrowsDirectory(const DosPath& directory, const std::string& ownName);
  FileResult SetStamp(const DosPath& file, const DosTime& stamp);
  // Makes every change so far durable in the image file.
  void Flush();

  ClusterFigures Figures();
  std::uint8_t MediaByte() const { return geometry_.media; }
  std::uint64_t VolumeBytes() const { return geometry_.VolumeBytes(); }
  std::optional<std::string> VolumeLabel();
  // Where the path's directory entry lies in the image (0 for the root).
  std::optional<std::uint64_t> EntryOffset(const DosPath& path);
  // The identity of the file whose directory entry lies at the offset.
  FileIdentity EntryIdentity(std::uint64_t offset) const;

  // Empty when the table and tree are sound, else what is wrong with them:
  // an entry of the table that points out of the volume, into a free or bad
  // cluster or where another entry points, a chain that loops, a file whose
  // size and chain differ, a directory that cannot be read. Chains no entry
  // owns (left by a process killed between table and entry) are no damage.
  // Computed once per reading of the volume.
  const std::string& Damage();

 private:
  class Reader;
  class Writer;

  using Directory = FatDirectory;

  // What is read of the medium when it is opened or read afresh.
  struct Medium {
    FatGeometry geometry;
    std::vector<std::uint8_t> head;  // sector 0 and the volume's boot sector
    std::vector<std::uint8_t> fat;   // the first table
    bool fatsDiffer = false;
  };
  static Medium ReadMedium(const FatImageFile& file);
  static std::vector<std::uint8_t> ReadHead(const FatImageFile& file, const FatGeometry& geometry);

  FatVolume(FatImageFile file, Medium medium);
  void Take(Medium medium);

  // At the start of every touch: reads the volume afresh when the file was
  // changed by others; throws when it is retired or no volume any more.
  // fresh: looks at the file even while looks are held.
  void Revalidate(bool fresh = false);
  void Reload();
  // Every write to the image: refused when the file changed since our last
  // write (the volume is then read afresh, and the write fails with 57).
  // Look: compare the file with our last write first (skipped only right
  // after one of our own writes).
  void Store(std::uint64_t offset, const std::vector<std::pair<const void*, std::size_t>>& pieces, bool look = true);
  void Store(std::uint64_t offset, const void* data, std::size_t count) { Store(offset, {{data, count}}); }
  // Throws 57, and reads the volume afresh, when the table's entries of the
  // clusters differ on the medium from what we last stored.
  void RequireTableUnchanged(std::uint32_t first, std::uint32_t last);
  // Damage() of the volume as held, without looking at the file.
  const std::string& CurrentDamage();

  // A file's chain and size read back from the medium (FatReadBack.cpp).
  ReadBackResult ReadBackChain(const std::vector<std::uint32_t>& chain, std::uint32_t size, const ReadProgress& progress) const;

  // The directory as kept, read and kept first where it is not; null when
  // its chain cannot be read. Changes go into it in place and reach the
  // medium through Store, which keeps it in step.
  std::shared_ptr<Directory> ReadDirectory(std::uint32_t cluster);
  // The directory as the medium holds it, not kept (the damage check reads
  // the whole tree so).
  std::optional<Directory> ReadDirectoryFromMedium(std::uint32_t cluster) const;
  // The directory the first parts of the path name; null also where an
  // entry on the way leads back into a directory the path has passed
  // through (a loop: DIR\AGAIN that is DIR).
  std::shared_ptr<Directory> OpenDirectory(const DosPath& path, std::size_t parts);
  // The directory and slot of the entry a path names; where there is none,
  // why (PathNotFound, FileNotFound; AccessDenied for the root).
  struct FoundEntry {
    FileResult result = FileResult::Done;
    std::shared_ptr<Directory> directory;
    std::size_t slot = 0;
  };
  FoundEntry FindEntry(const DosPath& file);

  // No two entries of a directory hold names, long or short, that are equal
  // in either letter case: every FAT reader looks names up so. A file keeps
  // the names it is written with where no other entry holds them; else its
  // long name, where that is held, takes the first free number
  // (FatLongName::Numbered), and its short name, where that is held, the
  // first free ~N alias of it. The name or a numbered one held by an older
  // file (not written in this command) whose own name it is exactly is that
  // file's place: the older copy of the same file, to be replaced, as a copy
  // replaces an older file of its name.
  struct Naming {
    FatEntry::ShortName shortName;
    std::vector<std::uint16_t> units;  // the long name; empty for none
    std::uint8_t caseBits = 0;         // the short name's case, where that gives the name
    bool renamed = false;
    std::optional<std::size_t> replaces;  // the slot of the older copy
  };
  // For the entry at slot own (left out of the compare) with its short name,
  // and the long name wanted (empty: the short name is all it has).
  // mayReplace: an older copy may be chosen to replace.
  // A free entry for a new file of the own name, and the run its long name takes, without growing.
  bool EntryFits(const Directory& directory, const std::string& ownName) const;
  Naming ChooseNames(Directory& directory, std::size_t own, const FatEntry::ShortName& shortName,
                     const std::vector<std::uint16_t>& wanted, bool mayReplace) const;
  // The entries other than own with a name, long or short, that folds to the one given.
  std::vector<std::size_t> Holders(Directory& directory, std::size_t own,
                                   const std::vector<std::uint16_t>& folded) const;
  // Removes a file's entry and then frees its chain.
  void DeleteEntry(Directory& directory, std::size_t slot);

  void RequireWritable();
  std::optional<std::uint32_t> Reserve() { return reservations_.Reserve(fat_); }
  void Release(std::uint32_t cluster) { reservations_.Release(fat_, cluster); }
  // Writes the table's changes to every copy, and the root directory entry
  // when one is given; true when the entry was written. Looked: the change
  // that calls it looked at the medium when it began and has written to it
  // since, so that nothing but the write stands between its entry and its
  // table (a process killed there leaves a chain no entry owns).
  // Entry bytes: the entry and the ones after it that go with it.
  bool FlushFat(const std::uint8_t* entry = nullptr, std::uint64_t entryOffset = 0, bool looked = false,
                std::size_t entryBytes = 32);
  void WriteSlot(Directory& directory, std::size_t slot);
  // Writes the slots first..last from bytes (the directory's bytes or a copy
  // of them), one write per cluster they lie in, the last cluster first when
  // asked.
  void WriteSlots(const Directory& directory, const std::uint8_t* bytes, std::size_t first, std::size_t last,
                  bool lastFirst = false);
  // Marks the entry deleted, and the long-name pieces in front of it.
  void RemoveSlot(Directory& directory, std::size_t slot);
  // Removes the entry of a file (a directory where directory) and frees its clusters.
  FileResult RemoveEntry(const DosPath& path, bool directory);
  std::optional<std::size_t> FreeSlot(Directory& directory);
  // Slots held for files being written, whose entries reach the medium at
  // their Commit: no other file takes them meanwhile. A hold is named by
  // its writer's number; holds end with the writer or a fresh reading.
  struct Hold {
    std::uint32_t directory = 0;
    std::vector<std::size_t> slots;
    std::string name;  // the short name's 11 bytes
  };
  std::uint64_t TakeHold(Hold hold);
  void SetHold(std::uint64_t id, std::vector<std::size_t> slots);
  void EndHold(std::uint64_t id) { holds_.erase(id); }
  // The slots of the directory held by writers other than except, in order.
  std::vector<std::size_t> HeldSlots(const Directory& directory, std::uint64_t except = 0) const;
  bool NameHeld(std::uint32_t directory, const std::string& name) const;
  // Held slots that reach the end mark are marked deleted on the medium,
  // the mark moving behind the last of them: an entry another file commits
  // after them is then not hidden behind a mark in a slot still waiting
  // for its entry.
  void MoveEndPast(Directory& directory, std::size_t last);
  // A subdirectory grows by one free cluster; false when it cannot.
  bool Grow(Directory& directory);
  // The image file changed since we last read or wrote it (once while
  // looks are held).
  bool ChangedByOthers();

  FatImageFile file_;
  FatGeometry geometry_;
  FatTable fat_;
  std::vector<std::uint8_t> head_;
  std::vector<std::uint8_t> storedFat_;  // the first table as we last saw or wrote it on the medium
  bool fatsDiffer_;
  std::uint64_t generation_ = 0;  // how often the volume was read afresh
  bool reloadDue_ = false;
  int looksHeld_ = 0;
  bool lookedInHold_ = false;  // the file was found unchanged while held, at lookedAt_
  std::chrono::steady_clock::time_point lookedAt_;
  std::string broken_;  // why the file, read afresh, holds no volume
  DosError brokenError_ = DosError::DiskMediaError;
  bool retired_ = false;
  bool writeLocked_ = false;
  bool committedSinceFlush_ = false;
  bool lost_ = false;  // committed changes may have been overwritten by others
  ClusterReservations reservations_;
  std::map<std::uint64_t, Hold> holds_;
  std::uint64_t nextHold_ = 1;
  std::optional<std::string> damage_;
  FatDirectoryCache directories_;
  FatReadAhead readAhead_;  // of the files' data
  OemCodePage codePage_ = OemCodePage::Cp850;
  std::unordered_set<std::uint64_t> written_;  // where the entries written in this command lie
};
