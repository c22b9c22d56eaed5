#pragma once
#include <cstdint>
#include <string>

// An open disk-image file. Reads and writes at byte offsets; host failures
// become DeviceError (a short read is a truncated image: 72).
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
  // Throws DeviceError 71 when the file cannot be opened at all.
  static FatImageFile Open(const std::string& path, bool readOnly);

  bool IsOpen() const { return fd_ >= 0; }
  bool Writable() const { return writable_; }
  std::uint64_t Size() const;

  void ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const;
  void WriteAt(std::uint64_t offset, const void* buffer, std::size_t count);
  // Makes what was written since the last Sync durable. Once that failed the
  // kernel may have dropped the writes it could not store, and a second sync
  // would call them stored: every later Sync of this open file fails too.
  void Sync();

  // The host file system's device and inode of the image file.
  std::uint64_t Device() const { return device_; }
  std::uint64_t Inode() const { return inode_; }

 private:
  int fd_ = -1;
  bool writable_ = false;
  bool unsynced_ = false;
  int syncFailure_ = 0;  // the error number once a sync failed
  std::uint64_t device_ = 0, inode_ = 0;
};
