/*
 * Gives shell tests a ready state over two drives without files. Only the root lists, as empty; a
 * deeper path has no listing.
 */
#include "support/ShellFakes.h"

#include "drive/DosName.h"

std::optional<std::vector<DirRecord>> EmptyDrive::ListDirectory(const DosPath& directory) {
  if (!directory.empty()) return std::nullopt;
  return std::vector<DirRecord>{};
}

ShellRig::ShellRig() {
  drives.Mount('A', std::make_unique<EmptyDrive>());
  drives.Mount('C', std::make_unique<EmptyDrive>());
  drives.SetCurrentDrive('C');
  device.watched = &console.screen;
}
