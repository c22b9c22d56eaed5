// libFuzzer target over the FAT image reader, the tree walk and the writers.
// Whatever the image holds: no crash, no hang; a volume found damaged is never
// written; a volume found sound stays sound after our writes. The program's
// own walk of the tree runs without a limit, as the scan and the search run
// it: a walk that never ends is a time-out of the run (-timeout).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "drive/DeviceError.h"
#include "dos/DriveTable.h"
#include "dos/FileServices.h"
#include "dos/TreeReader.h"
#include "fat/FatVolume.h"
#include "fat/ImageDrive.h"

namespace {

const DosTime Stamp{2001, 2, 3, 4, 5, 6};

std::vector<std::uint8_t> Contents(int fd) {
  off_t size = ::lseek(fd, 0, SEEK_END);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (size > 0 && ::pread(fd, bytes.data(), bytes.size(), 0) != size) std::abort();
  return bytes;
}

void Walk(FatVolume& volume, const DosPath& directory, int depth, int& budget, DosPath& someFile) {
  if (depth > 6 || --budget < 0) return;
  std::optional<std::vector<DirRecord>> records = volume.ListDirectory(directory);
  if (!records) return;
  for (const DirRecord& r : *records) {
    if (r.name == "." || r.name == ".." || (r.attribute & 0x08)) continue;
    DosPath path = directory;
    path.push_back(r.name);
    if (r.attribute & 0x10) {
      Walk(volume, path, depth + 1, budget, someFile);
      continue;
    }
    if (someFile.empty()) someFile = path;
    std::unique_ptr<FileReader> reader = volume.OpenRead(path);
    // A long name read is whole UTF-8 of allowed characters, or none.
    if (reader) {
      const std::string name = reader->LongName();
      if (!name.empty() && name.find_first_of("/\\:*?\"<>|") != std::string::npos) std::abort();
    }
    std::uint8_t buffer[4096];
    for (int n = 0; reader && n < 16 && reader->Read(buffer, sizeof buffer) > 0; ++n) {
    }
    volume.EntryOffset(path);
  }
}

template <typename F>
void Try(F f) {
  try {
    f();
  } catch (const DeviceError&) {
  }
}

// The image as a read-only drive A: walked as Dir Tree and the picker walk
// it, every directory found then listed and its files read as a Copy reads
// them.
void WalkAsTheProgramDoes(int fd) {
  DriveTable drives;
  ImageDrive::Settings settings;
  settings.path = "/proc/self/fd/" + std::to_string(fd);
  settings.readOnly = true;
  drives.Mount('A', std::make_unique<ImageDrive>(settings));
  Dos dos(drives);
  Drive& drive = *drives.Find('A');
  std::vector<std::string> paths;
  Try([&] { ReadDirectoryTree(dos, paths, "A", TreeLimits{}); });
  for (std::size_t i = 0; i < paths.size(); ++i) {
    DosPath directory;
    for (std::size_t at = 1; i > 0 && at < paths[i].size();) {
      const std::size_t end = std::min(paths[i].find('\\', at), paths[i].size());
      directory.push_back(paths[i].substr(at, end - at));
      at = end + 1;
    }
    Try([&] {
      const std::optional<std::vector<DirRecord>> records = drive.ListDirectory(directory);
      for (const DirRecord& r : records.value_or(std::vector<DirRecord>{})) {
        if (r.attribute & 0x18) continue;
        DosPath path = directory;
        path.push_back(r.name);
        std::unique_ptr<FileReader> reader = drive.OpenRead(path);
        std::uint8_t buffer[4096];
        for (int n = 0; reader && n < 4 && reader->Read(buffer, sizeof buffer) > 0; ++n) {
        }
      }
    });
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  int fd = ::memfd_create("fat", MFD_CLOEXEC);
  if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
  int keep = ::dup(fd);
  std::shared_ptr<FatVolume> volume;
  try {
    volume = FatVolume::Open(FatImageFile(fd, true));
  } catch (const DeviceError&) {
    ::close(keep);
    return 0;
  }
  WalkAsTheProgramDoes(keep);
  DosPath someFile;
  int budget = 64;
  Try([&] {
    volume->Figures();
    volume->VolumeLabel();
    Walk(*volume, {}, 0, budget, someFile);
  });
  std::string damage = volume->Damage();
  std::vector<std::uint8_t> before = Contents(keep);

  std::vector<std::uint8_t> text(3000, 'k');
  Try([&] {
    std::unique_ptr<FileWriter> w = volume->Create({"FUZZ.TXT"}, Stamp);
    if (w && w->Write(text.data(), text.size()) >= 0) {
      w->SetLongName("Fuzz long name.txt");
      w->Commit(Stamp);
    }
  });
  Try([&] { volume->MakeDirectory({"FUZZDIR"}, Stamp); });
  Try([&] {
    std::unique_ptr<FileWriter> w = volume->Create({"FUZZDIR", "INNER.TXT"}, Stamp);
    if (w) w->Write(text.data(), 1000);  // abandoned
  });
  if (!someFile.empty()) {
    Try([&] { volume->SetStamp(someFile, Stamp); });
    // Rewritten with a long name of 255 units (it may need a run across clusters), then deleted.
    Try([&] {
      std::unique_ptr<FileWriter> w = volume->Create(someFile, Stamp);
      if (w && w->Write(text.data(), 100) >= 0) {
        w->SetLongName(std::string(255, 'n'));
        w->Commit(Stamp);
      }
    });
    Try([&] { volume->Delete(someFile); });
  }

  // Another program puts the original bytes back while the volume is open:
  // it must be read afresh, and judged as at first.
  if (::pwrite(keep, data, size, 0) != static_cast<ssize_t>(size) || ::ftruncate(keep, static_cast<off_t>(size)) != 0)
    std::abort();
  Try([&] { volume->CheckMedium(); });
  Try([&] {
    std::unique_ptr<FileWriter> w = volume->Create({"AGAIN.TXT"}, Stamp);
    if (w && w->Write(text.data(), text.size()) >= 0) w->Commit(Stamp);
  });
  if (!damage.empty() && Contents(keep) != before) std::abort();  // a damaged volume was written
  volume.reset();

  if (!damage.empty()) {
    if (Contents(keep) != before) std::abort();  // a damaged volume was written
  } else {
    int again = ::dup(keep);
    std::shared_ptr<FatVolume> reopened = FatVolume::Open(FatImageFile(again, false));
    if (!reopened->Damage().empty()) std::abort();  // our writes damaged a sound volume
  }
  ::close(keep);
  return 0;
}
