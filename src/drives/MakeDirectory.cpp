/*
 * Creates a directory on the drive its DOS path resolves to; no resolution, or no part below the
 * root, gives 0.
 */
#include "drives/MakeDirectory.h"

#include "drive/DosName.h"

void MakeDirectory(Dos& dos, std::string_view path, int& result) {
  result = 0;
  if (path.empty()) return;
  DriveTable& drives = dos.Drives();
  const std::optional<ResolvedPath> directory = drives.Resolve(UpperAscii(path));
  if (!directory || directory->path.empty()) return;
  result = drives.Find(directory->letter)->MakeDirectory(directory->path) == FileResult::Done ? 1 : 0;
}
