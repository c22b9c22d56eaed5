#pragma once
#include <memory>
#include <string>
#include <vector>

#include "drive/Drive.h"

// The drive of a -d mapping of the path with the options (a bad one throws).
std::unique_ptr<Drive> MountImage(const std::string& path, const std::vector<std::string>& options = {});
