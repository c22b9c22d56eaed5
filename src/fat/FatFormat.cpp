/*
 * Builds an empty FAT12 diskette image in memory and puts it on disk under its final name only
 * once it is whole. BlankImage lays out the boot sector, the FATs and the label from the geometry
 * of the chosen format. FormatImage first tries an unnamed file and, only where the file system
 * has none, a temporary file beside the target; both ways end in a link.
 */
#include "fat/FatFormat.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "drive/DosName.h"
#include "drive/DosTime.h"
#include "drive/Fd.h"
#include "drive/UnnamedFile.h"
#include "fat/FatDirEntry.h"
#include "fat/FatTable.h"

namespace {

struct FormatRow {
  std::string_view name;
  std::uint8_t media, sectorsPerTrack, sectorsPerCluster;
  std::uint16_t totalSectors, rootEntries, sectorsPerFat;
};

// ParseDisketteFormat and DisketteGeometry convert between row index and DisketteFormat by a plain
// cast, so the rows must stand in the order of the enumerators.
constexpr FormatRow Formats[] = {
    {"360K", 0xFD, 9, 2, 720, 112, 2},    {"720K", 0xF9, 9, 2, 1440, 112, 3},
    {"1.2M", 0xF9, 15, 1, 2400, 224, 7},  {"1.44M", 0xF0, 18, 1, 2880, 224, 9},
    {"2.88M", 0xF0, 36, 2, 5760, 240, 9},
};

}  // namespace

std::optional<DisketteFormat> ParseDisketteFormat(std::string_view text) {
  const std::string name = UpperAscii(text);
  for (std::size_t i = 0; i < std::size(Formats); ++i)
    if (name == Formats[i].name) return static_cast<DisketteFormat>(i);
  return std::nullopt;
}

FatGeometry DisketteGeometry(DisketteFormat format) {
  const FormatRow& row = Formats[static_cast<std::size_t>(format)];
  FatGeometry g;
  g.bytesPerSector = 512;
  g.sectorsPerCluster = row.sectorsPerCluster;
  g.reservedSectors = 1;
  g.fatCount = 2;
  g.rootEntries = row.rootEntries;
  g.totalSectors = row.totalSectors;
  g.media = row.media;
  g.sectorsPerFat = row.sectorsPerFat;
  g.sectorsPerTrack = row.sectorsPerTrack;
  g.heads = 2;
  g.extendedSignature = true;
  g.fatBits = 12;
  // Rounded up to whole sectors. For 1.44M, 224 entries take 7168 bytes or 14 sectors, data starts
  // at sector 1 + 18 + 14 = 33, and 2847 clusters remain, below the 4085 where FAT12 ends.
  g.rootSectors = (static_cast<std::uint32_t>(g.rootEntries) * 32 + 511) / 512;
  g.firstDataSector = 1 + 2u * g.sectorsPerFat + g.rootSectors;
  g.clusterCount = (g.totalSectors - g.firstDataSector) / g.sectorsPerCluster;
  return g;
}

std::vector<std::uint8_t> BlankImage(DisketteFormat format, const std::string& label) {
  const DosTime stamp = DosNow();
  FatGeometry g = DisketteGeometry(format);
  // The product wraps at 32 bits; as the multiplier is odd, different 32-bit second counts give
  // different serials.
  g.serial = static_cast<std::uint32_t>(std::time(nullptr)) * 2654435761u;
  std::optional<FatEntry::ShortName> name = FatEntry::EncodeLabel(label);
  // A label that cannot be encoded is left out of both the boot sector's geometry and the root
  // directory, without an error.
  if (name) g.label.assign(name->begin(), name->end());
  std::vector<std::uint8_t> image(g.VolumeBytes(), 0);
  WriteBootSector(g, image.data());
  for (int k = 0; k < g.fatCount; ++k) {
    std::uint8_t* fat = image.data() + g.FatOffset(k);
    // These three bytes are the two reserved 12-bit entries: F0 FF FF reads as FF0 and FFF. The
    // zeros after them mark every cluster free.
    fat[0] = g.media;
    fat[1] = 0xFF;
    fat[2] = 0xFF;
  }
  if (name) FatEntry::Fill(image.data() + g.RootOffset(), *name, 0x08, stamp);
  return image;
}

namespace {

// Carries on after short writes and interrupted calls. The fsync comes before the caller links the
// file, so the name does not appear ahead of the content.
bool WriteWhole(int fd, const std::vector<std::uint8_t>& image) {
  for (std::size_t done = 0; done < image.size();) {
    const ssize_t n = ::write(fd, image.data() + done, image.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return ::fsync(fd) == 0;
}

// Written as a file of no name in the image's directory and linked under its
// name when whole: a half-written image never appears, a kill leaves nothing,
// and an existing image is never replaced. 1: made; 0: failed (errno); -1:
// this file system makes no file of no name.
int FormatUnnamed(const std::string& path, const std::vector<std::uint8_t>& image) {
  const std::size_t slash = path.rfind('/');
  // "a.img" gives ".", "/a.img" gives "/", and "d/a.img" gives "d".
  const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  Fd directoryFd(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!directoryFd.Valid()) return 0;
  Fd fd(OpenUnnamed(directoryFd.Get(), 0666));
  if (!fd.Valid()) {
    // Closing the directory may change errno, which both the choice below and the caller's message
    // need.
    const int saved = errno;
    directoryFd.Close();
    errno = saved;
    return saved == EOPNOTSUPP || saved == EISDIR || saved == EINVAL ? -1 : 0;
  }
  bool ok = WriteWhole(fd.Get(), image) && LinkUnnamed(fd.Get(), directoryFd.Get(), name);
  const int saved = errno;
  if (fd.Close() != 0) ok = false;
  directoryFd.Close();
  errno = saved;
  return ok ? 1 : 0;
}

}  // namespace

bool FormatImage(const std::string& path, DisketteFormat format, const std::string& label, std::string& error) {
  const std::vector<std::uint8_t> image = BlankImage(format, label);

  if (const int made = FormatUnnamed(path, image); made >= 0) {
    if (made == 0) error = path + ": " + std::strerror(errno);
    return made == 1;
  }
  // Where there is no file of no name: written beside the target under a
  // name of its own and linked into place.
  std::string temporary = path + ".new-XXXXXX";
  // Being in the target's directory keeps it on the same file system, which link requires.
  Fd fd(::mkstemp(temporary.data()));
  if (!fd.Valid()) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  // mkstemp makes the file 0600, so the usual mode is set by hand. The mask can only be read by
  // setting it, hence the second call; a mask of 022 gives 0644.
  mode_t mask = ::umask(0);
  ::umask(mask);
  bool ok = ::fchmod(fd.Get(), 0666 & ~mask) == 0 && WriteWhole(fd.Get(), image);
  if (fd.Close() != 0) ok = false;
  // link fails if the path exists, where rename would replace the image there.
  if (ok && ::link(temporary.c_str(), path.c_str()) != 0) ok = false;
  // Saved before unlink can change it. The temporary name goes in either case; after a successful
  // link the content stays under path.
  int saved = errno;
  ::unlink(temporary.c_str());
  if (!ok) {
    error = path + ": " + std::strerror(saved);
    return false;
  }
  return true;
}
