// CopyFile against cp (one large file, and many small ones), and a directory
// search and a tree read against find, side by side over the same host files.
// The DOS layer runs in this process; cp and find are processes started for
// the work (find's start-up on an empty directory is taken off its figure).
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "dos/FileServices.h"
#include "host/HostDrive.h"
#include "dos/TreeReader.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t CopyBytes = 256u << 20;
constexpr int Rounds = 3;

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The best of a few runs, to keep other load out of the figure.
double Best(int rounds, const std::function<void()>& work) {
  double best = 1e30;
  for (int i = 0; i < rounds; ++i) best = std::min(best, Seconds(work));
  return best;
}

std::string Quote(const std::string& path) { return "'" + path + "'"; }

void Shell(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
}

void MakeBigFile(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  std::mt19937_64 random(42);
  std::vector<std::uint64_t> block(1 << 17);
  for (std::size_t written = 0; written < CopyBytes; written += block.size() * 8) {
    for (auto& word : block) word = random();
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
  }
}

std::string Z(const std::string& text) { return text + '\0'; }

void CopyBench(const std::string& work) {
  const std::string from = work + "/copy-from", to = work + "/copy-to";
  fs::create_directories(from);
  fs::create_directories(to);
  const std::string big = from + "/big.dat";
  if (!fs::exists(big) || fs::file_size(big) != CopyBytes) MakeBigFile(big);
  Shell("cat " + Quote(big) + " > /dev/null");  // into the page cache for both

  DriveTable drives;
  drives.Mount('C', std::make_unique<HostDrive>(from, HostDrive::Options{}));
  drives.Mount('D', std::make_unique<HostDrive>(to, HostDrive::Options{}));
  drives.SetCurrentDrive('C');
  Dos dos(drives);

  double cpBest = 1e30, cpSyncBest = 1e30, copyBest = 1e30;
  for (int round = 0; round < Rounds; ++round) {
    // Alternating, each onto a fresh target, so neither gains from the other's cache.
    cpBest = std::min(cpBest, Seconds([&] { Shell("cp " + Quote(big) + " " + Quote(to + "/cp.dat")); }));
    fs::remove(to + "/cp.dat");
    // CopyFile leaves its copy's durability to the drive's flush: cp beside
    // it with a sync of its own.
    const std::string synced = Quote(to + "/cp.dat");
    cpSyncBest = std::min(cpSyncBest, Seconds([&] { Shell("cp " + Quote(big) + " " + synced + " && sync " + synced); }));
    fs::remove(to + "/cp.dat");
    FileResult result = FileResult::Failed;
    copyBest = std::min(copyBest, Seconds([&] { result = dos.CopyFile(Z("C:\\BIG.DAT"), Z("D:\\BIG.DAT")); }));
    // A copy onto a host folder takes its source's real name.
    if (result != FileResult::Done || fs::file_size(to + "/big.dat") != CopyBytes) {
      std::fprintf(stderr, "CopyFile failed\n");
      std::exit(1);
    }
    fs::remove(to + "/big.dat");
  }
  const double mib = static_cast<double>(CopyBytes) / (1 << 20);
  std::printf("copy of %.0f MiB (best of %d):\n", mib, Rounds);
  std::printf("  %-34s %8.3f s  %8.1f MiB/s\n", "cp", cpBest, mib / cpBest);
  std::printf("  %-34s %8.3f s  %8.1f MiB/s  (2048-byte blocks)\n", "korvane CopyFile in-process", copyBest,
              mib / copyBest);
  std::printf("  %-34s %8.3f s  %8.1f MiB/s\n", "cp + sync", cpSyncBest, mib / cpSyncBest);
  std::printf("  korvane CopyFile / cp throughput: %.2f (target at least 0.60)\n", cpBest / copyBest);
  std::printf("  korvane CopyFile / cp + sync throughput: %.2f\n", cpSyncBest / copyBest);
}

// Many small files: each CopyFile looks its two names up in directories of
// hundreds of entries, so the lookups weigh here, not the bytes.
void SmallCopyBench(const std::string& work) {
  constexpr int Files = 500;
  const std::string from = work + "/small-from", to = work + "/small-to";
  fs::remove_all(from);
  fs::create_directories(from);
  const std::string kilobyte(1024, 'k');
  for (int i = 0; i < Files; ++i) std::ofstream(from + "/f" + std::to_string(i) + ".dat") << kilobyte;

  DriveTable drives;
  drives.Mount('C', std::make_unique<HostDrive>(from, HostDrive::Options{}));
  drives.Mount('D', std::make_unique<HostDrive>(to, HostDrive::Options{}));
  drives.SetCurrentDrive('C');
  Dos dos(drives);

  double cpBest = 1e30, cpSyncBest = 1e30, copyBest = 1e30, flushBest = 1e30;
  for (int round = 0; round < Rounds; ++round) {
    fs::remove_all(to);
    fs::create_directories(to);
    Shell("sync");
    cpBest = std::min(cpBest, Seconds([&] { Shell("cp " + Quote(from) + "/* " + Quote(to)); }));
    fs::remove_all(to);
    fs::create_directories(to);
    Shell("sync");
    cpSyncBest = std::min(cpSyncBest, Seconds([&] {
                            Shell("cp " + Quote(from) + "/* " + Quote(to) + " && sync " + Quote(to) + "/* " + Quote(to));
                          }));
    fs::remove_all(to);
    fs::create_directories(to);
    Shell("sync");
    int failed = 0;
    copyBest = std::min(copyBest, Seconds([&] {
                          for (int i = 0; i < Files; ++i) {
                            const std::string name = "F" + std::to_string(i) + ".DAT";
                            failed += dos.CopyFile(Z("C:\\" + name), Z("D:\\" + name)) != FileResult::Done;
                          }
                        }));
    flushBest = std::min(flushBest, Seconds([&] { dos.FlushDrive("D:"); }));
    if (failed != 0 || std::distance(fs::directory_iterator(to), fs::directory_iterator()) != Files) {
      std::fprintf(stderr, "CopyFile of small files failed\n");
      std::exit(1);
    }
  }
  std::printf("copy of %d files of 1 KiB out of a directory of %d (best of %d):\n", Files, Files, Rounds);
  std::printf("  %-44s %8.3f ms\n", "cp (one process)", cpBest * 1e3);
  std::printf("  %-44s %8.3f ms\n", "cp + sync of each copy", cpSyncBest * 1e3);
  std::printf("  %-44s %8.3f ms\n", "korvane CopyFile in-process, file by file", copyBest * 1e3);
  std::printf("  %-44s %8.3f ms\n", "korvane then FlushDrive in-process (fsync)", flushBest * 1e3);
  std::printf("  korvane CopyFile / cp: %.2f, with FlushDrive / cp + sync of each: %.2f\n", copyBest / cpBest,
              (copyBest + flushBest) / cpSyncBest);
}

// find, started once per repetition, less its own start-up on an empty directory.
double FindSeconds(const std::string& arguments, const std::string& empty, int repetitions) {
  const auto loop = [&](const std::string& args) {
    return "for i in $(seq " + std::to_string(repetitions) + "); do find " + args + " > /dev/null; done";
  };
  const double withWork = Best(Rounds, [&] { Shell(loop(arguments)); });
  const double startOnly = Best(Rounds, [&] { Shell(loop(Quote(empty))); });
  return std::max(withWork - startOnly, 0.0) / repetitions;
}

// The time of one run of the work, the best of a few rounds of many runs.
double PerRun(int repetitions, const std::function<void()>& once) {
  return Best(Rounds, [&] {
           for (int i = 0; i < repetitions; ++i) once();
         }) /
         repetitions;
}

// A DOS drive C: over one host directory.
struct HostRig {
  explicit HostRig(const std::string& root) {
    drives.Mount('C', std::make_unique<HostDrive>(root, HostDrive::Options{}));
    drives.SetCurrentDrive('C');
  }
  DriveTable drives;
  Dos dos{drives};
};

// Our figure against find's plain and stat-ing runs over the same files.
void Report(const char* ours, double seconds, const std::string& findPlain, const std::string& findStat,
            const std::string& empty, int repetitions) {
  const double plain = FindSeconds(findPlain, empty, repetitions);
  const double stat = FindSeconds(findStat, empty, repetitions);
  std::printf("  %-40s %8.3f ms\n", ours, seconds * 1e3);
  std::printf("  %-40s %8.3f ms\n", "find, names only", plain * 1e3);
  std::printf("  %-40s %8.3f ms\n", "find, with sizes, times, modes", stat * 1e3);
  std::printf("  korvane / find: %.2f, korvane / find with sizes: %.2f\n", plain > 0 ? seconds / plain : 0.0,
              stat > 0 ? seconds / stat : 0.0);
}

void SearchBench(const std::string& work) {
  const std::string flat = work + "/search", empty = work + "/empty";
  fs::remove_all(flat);
  fs::create_directories(flat);
  fs::create_directories(empty);
  for (int i = 0; i < 500; ++i) std::ofstream(flat + "/file" + std::to_string(i) + ".txt") << i;

  HostRig rig(flat);
  constexpr int Repetitions = 200;
  int found = 0;
  const double ours = PerRun(Repetitions, [&] {
    DirEntry entry;
    found = 0;
    for (FileResult r = rig.dos.FindFirstEntry(entry, Z("C:\\*.*"), 0); r == FileResult::Done;
         r = rig.dos.FindNextEntry(entry)) {
      ++found;
    }
  });
  std::printf("directory search over %d files (per search; find less its start-up):\n", found);
  Report("korvane FindFirst/FindNext in-process", ours, Quote(flat) + " -maxdepth 1 -type f",
         Quote(flat) + " -maxdepth 1 -type f -printf '%s %T@ %M\\n'", empty, Repetitions);
}

void TreeBench(const std::string& work) {
  const std::string root = work + "/tree", empty = work + "/empty";
  fs::remove_all(root);
  // 7 directories under the root, 6 under each: 49 in all, a few files in each.
  for (int a = 0; a < 7; ++a) {
    const std::string top = root + "/dir" + std::to_string(a);
    for (int b = 0; b < 6; ++b) {
      const std::string sub = top + "/sub" + std::to_string(b);
      fs::create_directories(sub);
      for (int f = 0; f < 5; ++f) std::ofstream(sub + "/f" + std::to_string(f) + ".txt") << f;
    }
    for (int f = 0; f < 5; ++f) std::ofstream(top + "/f" + std::to_string(f) + ".txt") << f;
  }

  HostRig rig(root);
  constexpr int Repetitions = 100;
  std::array<std::string, 50> entries;
  TreeRead read;
  const double ours = PerRun(Repetitions, [&] {
    entries.fill(std::string(50, ' '));
    read = ReadDirectoryTree(rig.dos, entries, "C");
  });
  if (read.status != 0 || read.count != 50) {
    std::fprintf(stderr, "tree read gave status %d, count %d\n", read.status, read.count);
    std::exit(1);
  }
  std::printf("tree read of %d directories below the root (per read; find less its start-up):\n", read.count - 1);
  Report("korvane ReadDirectoryTree in-process", ours, Quote(root) + " -type d", Quote(root) + " -printf '%y %s %T@ %M\\n'", empty,
         Repetitions);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string work = fs::absolute(argc > 1 ? argv[1] : "bench-dos-work").string();
  fs::create_directories(work);
  CopyBench(work);
  SmallCopyBench(work);
  SearchBench(work);
  TreeBench(work);
  return 0;
}
