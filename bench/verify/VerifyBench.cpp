// A backup of files that fill a 1.44M image, written in-process through the
// image drive as a Copy writes them and flushed once, against the same
// backup with a verify: each file's SHA-256 taken as it is written, then,
// after the flush, every file read back from the medium (past the page
// cache) and compared. The runs alternate, each onto a fresh blank image;
// prints the median, least and most of each in milliseconds.
//   verify_bench WORKDIR [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "drive/DeviceError.h"
#include "drive/Sha256.h"
#include "fat/FatFormat.h"
#include "fat/ImageDrive.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Source {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// 14 files of 100,000 bytes and 20 of 2,000: 1,440,000 of the 1,457,664 free.
std::vector<Source> Sources() {
  std::vector<Source> sources;
  std::uint32_t x = 2027;
  for (int i = 0; i < 34; ++i) {
    Source source{"F" + std::to_string(100 + i) + ".DAT", std::vector<std::uint8_t>(i < 14 ? 100000 : 2000)};
    for (std::uint8_t& byte : source.bytes) byte = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    sources.push_back(std::move(source));
  }
  return sources;
}

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "verify_bench: %s\n", why.c_str());
  std::exit(1);
}

// A fresh copy of the blank image, made before the clock starts.
void FreshImage(const std::vector<std::uint8_t>& blank, const std::string& image) {
  const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::write(fd, blank.data(), blank.size()) != static_cast<ssize_t>(blank.size()) || ::fsync(fd) != 0)
    Fail("cannot write " + image);
  ::close(fd);
}

struct Times {
  double total = 0, readBack = 0;  // seconds
};

Times Backup(const std::vector<Source>& sources, const std::string& image, bool verify) {
  const Clock::time_point start = Clock::now();
  std::unique_ptr<Drive> drive = MakeImageDrive(DriveMappingSpec{'A', image, {}});
  std::vector<std::string> digests;
  for (const Source& source : sources) {
    std::unique_ptr<FileWriter> writer = drive->Create({source.name});
    if (!writer) Fail("cannot create " + source.name);
    Sha256 sha;
    for (std::size_t at = 0; at < source.bytes.size(); at += 65536) {
      const std::size_t n = std::min<std::size_t>(65536, source.bytes.size() - at);
      if (verify) sha.Update(source.bytes.data() + at, n);
      if (writer->Write(source.bytes.data() + at, n) != static_cast<long>(n)) Fail("short write of " + source.name);
    }
    if (!writer->Commit(DosTime{})) Fail("cannot commit " + source.name);
    if (verify) digests.push_back(sha.FinalHex());
  }
  drive->Flush();
  const Clock::time_point flushed = Clock::now();
  if (verify) {
    for (std::size_t i = 0; i < sources.size(); ++i) {
      const ReadBackResult back = drive->ReadBackFromMedium({sources[i].name}, [](std::uint64_t) { return true; });
      if (back.outcome != ReadBackResult::Outcome::Read || back.digest != digests[i])
        Fail("verify failed for " + sources[i].name);
    }
  }
  const Clock::time_point end = Clock::now();
  return {std::chrono::duration<double>(end - start).count(), std::chrono::duration<double>(end - flushed).count()};
}

struct Spread {
  double median, least, most;
};

Spread Of(std::vector<double> seconds) {
  std::sort(seconds.begin(), seconds.end());
  return {seconds[seconds.size() / 2] * 1000, seconds.front() * 1000, seconds.back() * 1000};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) Fail("usage: verify_bench WORKDIR [RUNS]");
  const std::string work = argv[1];
  const int runs = argc > 2 ? std::max(5, std::atoi(argv[2])) : 9;
  const std::vector<Source> sources = Sources();
  const std::vector<std::uint8_t> blank = BlankImage(DisketteFormat::M1_44, "BACKUP");
  const std::string image = work + "/disk.img";
  std::vector<double> plain, verified, readBack;
  try {
    for (int run = 0; run < runs; ++run) {
      // Alternating which goes first, so that neither always follows the other.
      for (int turn = 0; turn < 2; ++turn) {
        const bool verify = (run + turn) % 2 == 1;
        FreshImage(blank, image);
        const Times times = Backup(sources, image, verify);
        (verify ? verified : plain).push_back(times.total);
        if (verify) readBack.push_back(times.readBack);
      }
    }
  } catch (const DeviceError& error) {
    Fail(error.what());
  }
  const Spread a = Of(plain), b = Of(verified), r = Of(readBack);
  std::printf("%.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f\n", a.median, a.least, a.most, b.median, b.least, b.most,
              r.median, r.least, r.most);
  return 0;
}
