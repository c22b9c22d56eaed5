#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "drive/Fd.h"
#include "drive/MediumRead.h"
#include "fat/ImageWriteFault.h"

// An open disk-image file. Reads and writes at byte offsets; host failures
// become DeviceError (a short read is a truncated image: DiskMediaError; a
// full host disk: DiskFull).
class FatImageFile {
 public:
  FatImageFile() = default;
  // Takes ownership of an open descriptor.
  FatImageFile(int fd, bool writable);
  ~FatImageFile();
  FatImageFile(FatImageFile&& other) noexcept;
  FatImageFile& operator=(FatImageFile&& other) noexcept;
  FatImageFile(const FatImageFile&) = delete;
  FatImageFile& operator=(const FatImageFile&) = delete;

  // Opens for reading and, unless readOnly or the host refuses, writing.
  // Throws DeviceError DiskNotReady when the file cannot be opened at all.
  static FatImageFile Open(const std::string& path, bool readOnly);

  bool Writable() const { return writable_; }
  std::uint64_t Size() const;

  void ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const;
  void WriteAt(std::uint64_t offset, const void* buffer, std::size_t count);
  // Writes the pieces one after the other from offset, in one call to the host.
  void WriteAt(std::uint64_t offset, const std::vector<std::pair<const void*, std::size_t>>& pieces);
  // Makes what was written since the last Sync durable. Once that failed the
  // kernel may have dropped the writes it could not store, and a second sync
  // would call them stored: every later Sync of this open file fails too.
  void Sync();

  // The extents as the medium holds them, past the kernel's cache
  // (ReadFromMedium); what was written must have been synced.
  ReadBackResult ReadStored(const std::vector<FileExtent>& extents, const ReadProgress& progress) const;
  // For tests: every write goes through the fault, which may change a byte.
  void InjectFault(std::shared_ptr<ImageWriteFault> fault) { fault_ = std::move(fault); }
  const std::shared_ptr<ImageWriteFault>& Fault() const { return fault_; }

  // True when someone else changed the file (its size or times) since it was
  // opened or since our last write.
  bool ChangedByOthers() const;
  // Takes the file as it is now as the one known (after it was read afresh).
  void Acknowledge() { known_ = Current(); }

  // The host file system's device and inode of the image file.
  std::uint64_t Device() const { return known_.device; }
  std::uint64_t Inode() const { return known_.inode; }

 private:
  struct Status {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modified = 0, changed = 0;  // nanoseconds
    bool operator==(const Status&) const = default;
  };
  Status Current() const;
  [[noreturn]] static void WriteFailed(int error);  // errno

  Fd fd_;
  bool writable_ = false;
  bool unsynced_ = false;
  std::uint64_t unstarted_ = 0;  // bytes written since write-back was last started
  int syncFailure_ = 0;  // the error number once a sync failed
  Status known_;
  std::shared_ptr<ImageWriteFault> fault_;
  mutable MediumReader medium_;  // what read-backs learnt of the image
};
