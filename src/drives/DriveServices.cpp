/*
 * Answers questions about drives by letter, through the drive table and the selected drive of the
 * Dos object. Operations that report on one drive resolve its text with NamedDrive, which writes
 * the current drive back into an empty text. Existence is tested by switching to the letter and
 * back, and the list of drives is built from that test.
 */
#include "drives/DriveServices.h"

#include <algorithm>
#include <array>

#include "drive/DosName.h"

namespace {

struct MediaKind {
  std::uint8_t media;
  int type;
  const char* description;
};

constexpr std::array<MediaKind, 7> MediaKinds{{
    {0xF0, 0, "3.5 inch DS/HD, or Other."},
    {0xF8, 1, "Fixed Disk Drive."},
    {0xF9, 2, "5.25 inch DS/HD, or 3.5 inch DS/DD."},
    {0xFC, 3, "5.25 inch SS/DD."},
    {0xFD, 4, "5.25 inch DS/DD."},
    {0xFE, 5, "5.25 inch SS/DD, 8 Sector."},
    {0xFF, 6, "5.25 inch DS/DD, 8 Sector."},
}};

// The drive a text names; an empty text first becomes the current drive.
Drive* NamedDrive(Dos& dos, std::string& drive) {
  if (drive.empty()) QueryCurrentDrive(dos, drive);
  return dos.Drives().Find(UpperAscii(drive[0]));
}

}  // namespace

// The braces matter: they make a text of two characters, where parentheses would take the letter
// as a count ('C' would give 67 colons).
void QueryCurrentDrive(Dos& dos, std::string& drive) { drive = std::string{dos.Drives().CurrentDrive(), ':'}; }

void DriveType(Dos& dos, std::string& drive, std::string& description, int& type) {
  Drive* found = NamedDrive(dos, drive);
  // The caller's type and description stay as they were, so it must preset them to notice a
  // missing drive.
  if (found == nullptr) return;
  const std::uint8_t media = found->MediaByte();
  for (const MediaKind& kind : MediaKinds) {
    if (kind.media == media) {
      type = kind.type;
      description = kind.description;
    }
  }
}

void DiskFigures(Dos& dos, std::string& drive, int& totalClusters, int& sectorsPerCluster, int& bytesPerSector,
                 int& freeClusters) {
  Drive* found = NamedDrive(dos, drive);
  if (found == nullptr) {
    totalClusters = bytesPerSector = freeClusters = 0;
    sectorsPerCluster = -1;
    return;
  }
  const ClusterFigures figures = found->Figures();
  totalClusters = figures.totalClusters;
  sectorsPerCluster = figures.sectorsPerCluster;
  bytesPerSector = figures.bytesPerSector;
  freeClusters = figures.freeClusters;
}

void DiskTotals(Dos& dos, std::string& drive, std::int64_t& totalBytes, std::int64_t& freeBytes,
                std::int64_t& usedBytes) {
  totalBytes = freeBytes = usedBytes = 0;
  Drive* found = NamedDrive(dos, drive);
  if (found == nullptr) return;
  // One reading of the medium, so that used and free add up to total.
  const SpaceFigures space = found->Space();
  totalBytes = static_cast<std::int64_t>(space.totalBytes);
  // Free is capped at total so that used cannot go negative: total 1000 and free 1200 give free
  // 1000, used 0.
  freeBytes = static_cast<std::int64_t>(std::min(space.freeBytes, space.totalBytes));
  usedBytes = totalBytes - freeBytes;
}

void DriveExists(Dos& dos, std::string_view drive, int& result) {
  result = 0;
  if (drive.empty()) return;
  std::string noted;
  QueryCurrentDrive(dos, noted);
  const char letter = UpperAscii(drive[0]);
  dos.SelectDrive(std::string(1, letter));
  std::string now;
  QueryCurrentDrive(dos, now);
  // Relies on the current drive not becoming a letter that has no drive. The letter is compared
  // before the noted drive is selected again.
  result = now[0] == letter ? 1 : 0;
  dos.SelectDrive(noted);
}

void ValidDrives(Dos& dos, std::string& list) {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    int exists = 0;
    DriveExists(dos, std::string(1, letter), exists);
    if (exists == 1) list.push_back(letter);
  }
}
