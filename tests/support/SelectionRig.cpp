/*
 * Builds one mapping per letter and mounts them in one go; letters must not be empty, since
 * front() is read.
 */
#include "support/SelectionRig.h"

#include <gtest/gtest.h>

#include "dos/DriveMapping.h"

void MountRigDrives(CommandRig& rig, const std::string& letters) {
  std::vector<DriveMappingSpec> specs;
  for (const char letter : letters) specs.push_back({letter, rig.Root(letter).string(), {}});
  MountDrives(specs, "", rig.drives);
  rig.drives.SetCurrentDrive(letters.front());
}
