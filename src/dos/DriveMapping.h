#pragma once
#include <string>
#include <vector>

#include "drive/DriveMappingSpec.h"
#include "dos/DriveTable.h"


// Mounts the drives named (C: = the process's current directory when none
// is), sets the printer, and makes current the drive and directory that hold
// the process's current directory. False with one clear line in error when a
// mapping is bad; nothing is then left mounted.
bool MountDrives(const std::vector<DriveMappingSpec>& specs, const std::string& printer,
                 DriveTable& drives, std::string& error);

// The same, with the working directory to follow given (a host path).
bool MountDrives(const std::vector<DriveMappingSpec>& specs, const std::string& printer,
                 const std::string& workingDirectory, DriveTable& drives, std::string& error);
