/*
 * Creates a host drive, gives it to the table and returns a reference to it.
 */
#include "support/HostMount.h"

#include <memory>
#include <utility>

HostDrive& MountHost(DriveTable& drives, char letter, const std::string& root, HostDrive::Options options) {
  auto drive = std::make_unique<HostDrive>(root, std::move(options));
  // Taken before the move, which empties the pointer.
  HostDrive& mounted = *drive;
  drives.Mount(letter, std::move(drive));
  return mounted;
}
