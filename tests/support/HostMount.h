#pragma once
#include <string>

#include "dos/DriveTable.h"
#include "host/HostDrive.h"

// Mounts a host directory as a drive of the table; returns the drive.
HostDrive& MountHost(DriveTable& drives, char letter, const std::string& root, HostDrive::Options options = {});
