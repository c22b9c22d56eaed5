#pragma once
#include <string>
#include <vector>

#include "drive/DriveMappingSpec.h"
#include "dos/DriveTable.h"


// Mounts the drives named (C: = the process's current directory when none
// is), sets the printer, and makes current the drive and directory that hold
// the process's current directory. Throws StartupError (one clear line) when
// a mapping is bad; nothing is then left mounted.
void MountDrives(const std::vector<DriveMappingSpec>& specs, const std::string& printer, DriveTable& drives);

// The same, with the working directory to follow given (a host path).
void MountDrives(const std::vector<DriveMappingSpec>& specs, const std::string& printer,
                 const std::string& workingDirectory, DriveTable& drives);
