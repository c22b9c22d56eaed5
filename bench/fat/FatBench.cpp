// Copies 100 files of mixed sizes from a host directory onto a fresh 1.44M
// image with Korvane's file services, flushing the image once at the end, and
// the same files with one mcopy into an image mformat made; prints the median
// of several runs of each, in milliseconds.
//   fat_bench WORKDIR [RUNS] [korvane]    (korvane: only Korvane's runs)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "fat/FatFormat.h"
#include "dos/FileServices.h"
#include "host/HostDrive.h"
#include "fat/ImageDrive.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::size_t> Sizes() {
  std::vector<std::size_t> sizes;
  std::uint32_t x = 12345;
  auto next = [&](std::size_t lo, std::size_t hi) {
    x = x * 1103515245u + 12345u;
    return lo + (x >> 8) % (hi - lo);
  };
  for (int i = 0; i < 50; ++i) sizes.push_back(next(0, 2048));
  for (int i = 0; i < 40; ++i) sizes.push_back(next(4096, 20480));
  for (int i = 0; i < 10; ++i) sizes.push_back(next(40960, 61440));
  std::shuffle(sizes.begin(), sizes.end(), std::default_random_engine(7));
  return sizes;
}

std::string Name(std::size_t i) {
  std::string name = "F000.DAT";
  name[1] = static_cast<char>('0' + i / 100 % 10);
  name[2] = static_cast<char>('0' + i / 10 % 10);
  name[3] = static_cast<char>('0' + i % 10);
  return name;
}

// The one flush at the end of a batch, timed apart: mcopy never syncs.
std::vector<double> flushSeconds;

// As a Copy does it: each file through CopyFile from a host drive, the image
// flushed once at the end.
double Korvane(const std::string& image, const std::string& files, std::size_t count) {
  std::string error;
  std::remove(image.c_str());
  if (!FormatImage(image, DisketteFormat::M1_44, "", error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(1);
  }
  auto start = Clock::now();
  DriveTable drives;
  drives.Mount('C', std::make_unique<HostDrive>(files, HostDrive::Options{}));
  drives.Mount('A', MakeImageDrive(DriveMappingSpec{'A', image, {}}));
  Dos dos(drives);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string name = Name(i);
    if (dos.CopyFile("C:\\" + name + '\0', "A:\\" + name + '\0') != FileResult::Done) std::exit(3);
  }
  const auto written = Clock::now();
  dos.FlushDrive("A:");
  flushSeconds.push_back(std::chrono::duration<double>(Clock::now() - written).count());
  return std::chrono::duration<double>(written - start).count();
}

double Mcopy(const std::string& image, const std::string& files, std::size_t count) {
  std::remove(image.c_str());
  std::string format = "MTOOLS_SKIP_CHECK=1 mformat -C -f 1440 -i '" + image + "' ::";
  if (std::system(format.c_str()) != 0) std::exit(4);
  std::string copy = "MTOOLS_SKIP_CHECK=1 mcopy -i '" + image + "'";
  for (std::size_t i = 0; i < count; ++i) copy += " '" + files + "/" + Name(i) + "'";
  copy += " ::";
  auto start = Clock::now();
  if (std::system(copy.c_str()) != 0) std::exit(5);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::string work = argc > 1 ? argv[1] : "/tmp/korvane-fat-bench";
  int runs = argc > 2 ? std::atoi(argv[2]) : 7;
  bool onlyKorvane = argc > 3 && std::string(argv[3]) == "korvane";
  std::string files = work + "/files";
  ::mkdir(work.c_str(), 0777);
  ::mkdir(files.c_str(), 0777);
  std::vector<std::size_t> sizes = Sizes();
  std::size_t total = 0;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    std::vector<char> bytes(sizes[i]);
    for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<char>((k * 31 + i * 7) & 0xFF);
    std::ofstream(files + "/" + Name(i), std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    total += sizes[i];
  }
  std::vector<double> ours, theirs;
  for (int r = 0; r < runs; ++r) {
    ours.push_back(Korvane(work + "/korvane.img", files, sizes.size()));
    if (!onlyKorvane) theirs.push_back(Mcopy(work + "/mtools.img", files, sizes.size()));
  }
  if (onlyKorvane) {
    std::printf("%.2f\n", Median(ours) * 1000);
    return 0;
  }
  std::printf("%zu files, %zu bytes, %d runs each (median)\n", sizes.size(), total, runs);
  std::printf("%.2f %.2f %.2f\n", Median(ours) * 1000, Median(theirs) * 1000, Median(flushSeconds) * 1000);
  return 0;
}
