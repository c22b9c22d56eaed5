#pragma once
#include <string>

#include "drive/DeviceError.h"
#include "support/CommandRig.h"
#include "support/ShellFakes.h"

// Mounts the host drives added to the rig without running the program, so a
// test can call the selection steps directly; the first letter is current.
void MountRigDrives(CommandRig& rig, const std::string& letters);

// A drive whose disk figures fail as "not ready" the first `failures` times
// they are asked for.
class NotReadyDrive : public EmptyDrive {
 public:
  explicit NotReadyDrive(int failures) : failures_(failures) {}
  ClusterFigures Figures() override {
    ++asked;
    if (failures_ > 0) {
      --failures_;
      throw DeviceError(DosError::DiskNotReady);
    }
    return EmptyDrive::Figures();
  }
  int asked = 0;

 private:
  int failures_;
};
