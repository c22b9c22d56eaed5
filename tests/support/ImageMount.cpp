/*
 * Makes an image drive from a mapping that always has the letter A.
 */
#include "support/ImageMount.h"

#include "fat/ImageDrive.h"

std::unique_ptr<Drive> MountImage(const std::string& path, const std::vector<std::string>& options) {
  return MakeImageDrive(DriveMappingSpec{'A', path, options});
}
