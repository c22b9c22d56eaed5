/*
 * Supplies the default read-back, which feeds a file's bytes to a digest in 64 KiB blocks until
 * the end, a failed read or a stop.
 */
#include "drive/Drive.h"

ReadBackResult FileReader::ReadBackFromMedium(const ReadProgress& progress) {
  ReadBackDigest digest(progress);
  std::uint8_t buffer[64 * 1024];
  for (;;) {
    const long n = Read(buffer, sizeof buffer);
    if (n < 0) return digest.Unreadable("read failed");
    if (n == 0) return digest.Read();
    // A refusal by the digest ends the reading early, with a result distinct from a failed read.
    if (!digest.Take(buffer, static_cast<std::size_t>(n))) return digest.Stopped();
  }
}

ReadBackResult Drive::ReadBackFromMedium(const DosPath& file, const ReadProgress& progress) {
  std::unique_ptr<FileReader> reader = OpenRead(file);
  if (!reader) return {};
  return reader->ReadBackFromMedium(progress);
}
