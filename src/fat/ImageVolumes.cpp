/*
 * Gives drives that name the same device and inode one shared volume, kept here only by weak
 * reference, so the list itself keeps no volume open.
 */
#include "fat/ImageVolumes.h"

#include <algorithm>

#include "fat/FatVolume.h"

std::shared_ptr<FatVolume> ImageVolumes::Open(const std::string& path, std::uint64_t device, std::uint64_t inode,
                                              bool writable) {
  // Expired entries must go first: the loop below uses each locked pointer without a null test.
  std::erase_if(open_, [](const std::weak_ptr<FatVolume>& v) { return v.expired() || v.lock()->Retired(); });
  for (const std::weak_ptr<FatVolume>& held : open_) {
    std::shared_ptr<FatVolume> volume = held.lock();
    if (volume->File().Device() != device || volume->File().Inode() != inode) continue;
    if (writable && !volume->File().Writable()) {
      FatImageFile file = FatImageFile::Open(path, false);
      file.InjectFault(fault_);
      // The path is opened a second time and may name another file by now, so its identity is
      // compared again; on a mismatch the volume stays read-only.
      if (file.Writable() && file.Device() == device && file.Inode() == inode) volume->TakeWritableFile(std::move(file));
    }
    return volume;
  }
  FatImageFile file = FatImageFile::Open(path, !writable);
  file.InjectFault(fault_);
  std::shared_ptr<FatVolume> volume = FatVolume::Open(std::move(file));
  open_.push_back(volume);
  return volume;
}

void ImageVolumes::Retire(const std::shared_ptr<FatVolume>& volume) {
  volume->Retire();
  std::erase_if(open_, [&](const std::weak_ptr<FatVolume>& v) { return v.expired() || v.lock() == volume; });
}
