#include "fat/FatFormat.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dos/DosName.h"
#include "fat/FatDirEntry.h"
#include "fat/FatTable.h"

namespace {

struct FormatRow {
  std::string_view name;
  std::uint8_t media, sectorsPerTrack, sectorsPerCluster;
  std::uint16_t totalSectors, rootEntries, sectorsPerFat;
};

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
  g.rootSectors = (static_cast<std::uint32_t>(g.rootEntries) * 32 + 511) / 512;
  g.firstDataSector = 1 + 2u * g.sectorsPerFat + g.rootSectors;
  g.clusterCount = (g.totalSectors - g.firstDataSector) / g.sectorsPerCluster;
  return g;
}

std::vector<std::uint8_t> BlankImage(DisketteFormat format, const std::string& label, std::uint32_t serial,
                                     const DosTime& stamp) {
  FatGeometry g = DisketteGeometry(format);
  g.serial = serial;
  std::optional<FatEntry::ShortName> name = FatEntry::EncodeLabel(label);
  if (name) g.label.assign(name->begin(), name->end());
  std::vector<std::uint8_t> image(g.VolumeBytes(), 0);
  WriteBootSector(g, image.data());
  for (int k = 0; k < g.fatCount; ++k) {
    std::uint8_t* fat = image.data() + g.FatOffset(k);
    fat[0] = g.media;
    fat[1] = 0xFF;
    fat[2] = 0xFF;
  }
  if (name) FatEntry::Fill(image.data() + g.RootOffset(), *name, 0x08, stamp);
  return image;
}

bool FormatImage(const std::string& path, DisketteFormat format, const std::string& label, std::string& error) {
  DosTime now = FatEntry::Now();
  std::uint32_t serial = static_cast<std::uint32_t>(std::time(nullptr)) * 2654435761u;
  std::vector<std::uint8_t> image = BlankImage(format, label, serial, now);

  // Written beside the target and linked into place, so that a half-written
  // image never appears and an existing one is never replaced.
  std::string temporary = path + ".new-XXXXXX";
  int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  bool ok = true;
  for (std::size_t done = 0; ok && done < image.size();) {
    ssize_t n = ::write(fd, image.data() + done, image.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<std::size_t>(n);
  }
  mode_t mask = ::umask(0);
  ::umask(mask);
  ok = ok && ::fchmod(fd, 0666 & ~mask) == 0;
  ok = ok && ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (ok && ::link(temporary.c_str(), path.c_str()) != 0) ok = false;
  int saved = errno;
  ::unlink(temporary.c_str());
  if (!ok) {
    error = path + ": " + std::strerror(saved);
    return false;
  }
  return true;
}
