#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class FatVolume;
class ImageWriteFault;

// The open image volumes of the drives mounted together. Two letters that
// name one image file (by another path or a hard link too) share its volume,
// so that each sees the other's changes and neither overwrites the other's
// table. The file is known by its device and inode.
class ImageVolumes {
 public:
  ImageVolumes() = default;
  // For tests: every image file these volumes open writes through the fault.
  explicit ImageVolumes(std::shared_ptr<ImageWriteFault> fault) : fault_(std::move(fault)) {}

  // The open volume of the file at path, which stat found to be the device
  // and inode given; opened when no drive has it open. A volume opened
  // read-only is opened again for writing when a writable drive needs it.
  std::shared_ptr<FatVolume> Open(const std::string& path, std::uint64_t device, std::uint64_t inode, bool writable);
  // The volume's file holds another medium now: no drive uses it any more.
  void Retire(const std::shared_ptr<FatVolume>& volume);

 private:
  std::vector<std::weak_ptr<FatVolume>> open_;
  std::shared_ptr<ImageWriteFault> fault_;
};
