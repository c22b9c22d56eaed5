// Big host folders through the DOS file services, side by side with the
// standard tools doing the same work over the same files:
//  - Copy of 500 files out of a folder of 20,000, of 500 new files into a
//    folder of 20,000, and of a whole folder of 20,000, each file taken the
//    way Copy takes it (found by the enumeration's search, then the
//    engine's existence test, free-space figures and CopyFile, then one
//    flush of the target), against cp with the same sync;
//  - Locate's work for *.TXT over 50,000 files in 50 directories (the tree
//    walk, then a search of each directory) against find;
//  - Dir Tree's walk of 10,000 directories holding 50,000 files against find.
// The file services are driven directly, which shows their own share of
// the work; bench/hostfolders/run runs the copies through the whole program
// as well.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dos/FileServices.h"
#include "host/HostDrive.h"
#include "dos/TreeReader.h"

namespace fs = std::filesystem;

namespace {

constexpr int FolderFiles = 20000, Picked = 500;

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string Quote(const std::string& path) { return "'" + path + "'"; }

void Shell(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
}

std::string Z(const std::string& text) { return text + '\0'; }

void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::exit(1);
}

std::string Numbered(const char* stem, int n, int width, const char* extension) {
  char text[64];
  std::snprintf(text, sizeof text, "%s%0*d%s", stem, width, n, extension);
  return text;
}

// Makes a tree once; the marker file says it is whole.
void MakeOnce(const std::string& root, const std::function<void()>& make) {
  if (fs::exists(root + "/.made")) return;
  fs::remove_all(root);
  fs::create_directories(root);
  make();
  std::ofstream(root + "/.made");
}

void Fresh(const std::string& directory) {
  fs::remove_all(directory);
  fs::create_directories(directory);
  Shell("sync");
}

// Drive C: the source, D: the target, each a host drive as the program
// mounts it, for one command.
struct Rig {
  Rig(const std::string& source, const std::string& target) {
    drives.Mount('C', std::make_unique<HostDrive>(source, HostDrive::Options{}));
    drives.Mount('D', std::make_unique<HostDrive>(target, HostDrive::Options{}));
    drives.SetCurrentDrive('C');
    drives.BeginCommand();
  }
  DriveTable drives;
  Dos dos{drives};
};

// The engine's work for one file of the table (Copy, a fixed-disk target).
void TransferOne(Rig& rig, const std::string& source, const std::string& target) {
  if (rig.dos.FileExists(Z(target)) == FileResult::Done) rig.dos.DeleteFile(Z(target));
  rig.drives.Find('D')->Space();
  if (rig.dos.FreeBytes(target) < 1024) Fail("no room");
  if (rig.dos.CopyFile(Z(source), Z(target)) != FileResult::Done) Fail("CopyFile failed");
}

// The enumeration's search of one text: the names it finds.
std::vector<std::string> Search(Dos& dos, const std::string& text) {
  std::vector<std::string> names;
  DirEntry entry;
  for (FileResult r = dos.FindFirstEntry(entry, Z(text), 0); r == FileResult::Done; r = dos.FindNextEntry(entry)) {
    names.push_back(entry.Name.substr(0, entry.Name.find(' ')));
  }
  return names;
}

void Row(const char* label, double seconds) { std::printf("  %-44s %10.1f ms\n", label, seconds * 1e3); }
void Ratio(const char* label, double ours, double peer) { std::printf("  %s: %.2f\n", label, ours / peer); }

// A folder of 20,000 files of 1 KiB with lower-case names.
std::string BigFolder(const std::string& work) {
  const std::string folder = work + "/folder20000";
  MakeOnce(folder, [&] {
    const std::string kilobyte(1024, 'k');
    for (int i = 0; i < FolderFiles; ++i) std::ofstream(folder + "/" + Numbered("f", i, 5, ".txt")) << kilobyte;
  });
  return folder;
}

void CopyOutOfBigFolder(const std::string& work) {
  const std::string from = BigFolder(work), to = work + "/picked", list = work + "/picked.list";
  std::vector<std::string> names;
  {
    std::ofstream out(list);
    for (int i = 0; i < Picked; ++i) {
      names.push_back(Numbered("f", i * (FolderFiles / Picked) + 7, 5, ".txt"));
      out << names.back() << "\n";
    }
  }
  Shell("cat " + Quote(from) + "/* > /dev/null");
  double ours = 1e30, peer = 1e30;
  for (int round = 0; round < 3; ++round) {
    Fresh(to);
    peer = std::min(peer, Seconds([&] {
                      Shell("cd " + Quote(from) + " && xargs cp -t " + Quote(to) + " < " + Quote(list) + " && cd " +
                            Quote(to) + " && xargs sync < " + Quote(list) + " && sync .");
                    }));
    Fresh(to);
    ours = std::min(ours, Seconds([&] {
                      Rig rig(from, to);
                      std::vector<std::string> found;
                      for (const std::string& name : names) {
                        const std::vector<std::string> hit = Search(rig.dos, "C:\\" + UpperAscii(name));
                        if (hit.size() != 1) Fail("a picked file was not found");
                        found.push_back(hit.front());
                      }
                      for (const std::string& name : found) TransferOne(rig, "C:\\" + name, "D:\\" + name);
                      rig.dos.FlushDrive("D:");
                    }));
    if (std::distance(fs::directory_iterator(to), fs::directory_iterator()) != Picked) Fail("copies missing");
  }
  std::printf("copy of %d files named one by one out of a folder of %d with lower-case names (best of 3):\n",
              Picked, FolderFiles);
  Row("korvane in-process, each found, copied, then flushed", ours);
  Row("cp of the same files, sync of each", peer);
  Ratio("korvane / cp with sync", ours, peer);
}

void CopyIntoBigFolder(const std::string& work) {
  const std::string full = BigFolder(work), from = work + "/new500", to = work + "/into";
  MakeOnce(from, [&] {
    const std::string kilobyte(1024, 'n');
    for (int i = 0; i < Picked; ++i) std::ofstream(from + "/" + Numbered("new_", i, 3, ".txt")) << kilobyte;
  });
  if (!fs::exists(to + "/.made")) {
    fs::remove_all(to);
    Shell("cp -r " + Quote(full) + " " + Quote(to));
  }
  const auto clear = [&] {
    for (int i = 0; i < Picked; ++i) {
      fs::remove(to + "/" + Numbered("new_", i, 3, ".txt"));
      fs::remove(to + "/" + Numbered("NEW_", i, 3, ".TXT"));
    }
    Shell("sync");
  };
  double ours = 1e30, peer = 1e30;
  for (int round = 0; round < 3; ++round) {
    clear();
    peer = std::min(peer, Seconds([&] {
                      Shell("cp " + Quote(from) + "/* " + Quote(to) + " && cd " + Quote(to) + " && sync new_* .");
                    }));
    clear();
    ours = std::min(ours, Seconds([&] {
                      Rig rig(from, to);
                      for (const std::string& name : Search(rig.dos, "C:\\*.*")) {
                        TransferOne(rig, "C:\\" + name, "D:\\" + name);
                      }
                      rig.dos.FlushDrive("D:");
                    }));
  }
  clear();
  std::printf("copy of %d new files into a folder holding %d (best of 3):\n", Picked, FolderFiles + 1);
  Row("korvane in-process, searched, copied, then flushed", ours);
  Row("cp of the same files, sync of each", peer);
  Ratio("korvane / cp with sync", ours, peer);
}

void CopyWholeBigFolder(const std::string& work) {
  const std::string from = BigFolder(work), to = work + "/whole";
  Shell("cat " + Quote(from) + "/* > /dev/null");
  Fresh(to);
  const double peerEach = Seconds([&] {
    Shell("cp -r " + Quote(from) + " " + Quote(to + "/cp") + " && cd " + Quote(to + "/cp") + " && sync * .");
  });
  double ours = 1e30, peer = 1e30;
  for (int round = 0; round < 3; ++round) {
    Fresh(to);
    std::size_t copied = 0;
    ours = std::min(ours, Seconds([&] {
                      Rig rig(from, to);
                      const std::vector<std::string> names = Search(rig.dos, "C:\\*.*");
                      copied = names.size();
                      for (const std::string& name : names) TransferOne(rig, "C:\\" + name, "D:\\" + name);
                      rig.dos.FlushDrive("D:");
                    }));
    if (copied != FolderFiles) Fail("the whole folder was not found");
    Fresh(to);
    peer = std::min(peer, Seconds([&] { Shell("cp -r " + Quote(from) + " " + Quote(to + "/cp") + " && sync"); }));
  }
  Fresh(to);
  std::printf("copy *.* of a whole folder of %d files (each copy named when written, then one flush; best of 3):\n",
              FolderFiles);
  Row("korvane in-process, searched, copied, then flushed", ours);
  Row("cp -r, then sync", peer);
  Row("cp -r, then sync of each file", peerEach);
  Ratio("korvane / cp -r then sync", ours, peer);
  Ratio("korvane / cp -r then sync of each file", ours, peerEach);
}

// The tree reader's walk of a drive C: over the root, for one command, into
// a table of the capacity given.
struct Walk {
  Walk(const std::string& root, int capacity) : rig(root, root), entries(capacity, std::string(64, ' ')) {
    const TreeRead read = ReadDirectoryTree(rig.dos, entries, "C");
    if (read.status != 0) Fail("tree read failed");
    count = read.count;
  }
  Rig rig;
  std::vector<std::string> entries;
  int count = 0;
};

// find, less its own start on an empty directory; the best of three.
double Find(const std::string& arguments, const std::string& empty) {
  double with = 1e30, without = 1e30;
  for (int round = 0; round < 3; ++round) {
    with = std::min(with, Seconds([&] { Shell("find " + arguments + " > /dev/null"); }));
    without = std::min(without, Seconds([&] { Shell("find " + Quote(empty) + " > /dev/null"); }));
  }
  return std::max(with - without, 1e-6);
}

void LocateBench(const std::string& work) {
  const std::string root = work + "/locate50", empty = work + "/empty";
  fs::create_directories(empty);
  const char* extensions[] = {".txt", ".c", ".h", ".o", ".md"};
  MakeOnce(root, [&] {
    for (int d = 0; d < 50; ++d) {
      const std::string directory = root + "/" + Numbered("dir", d, 2, "");
      fs::create_directories(directory);
      for (int f = 0; f < 1000; ++f) std::ofstream(directory + "/" + Numbered("file", f, 4, extensions[f % 5])) << f;
    }
  });
  std::size_t found = 0;
  double ours = 1e30;
  for (int round = 0; round < 3; ++round) {
    ours = std::min(ours, Seconds([&] {
                      Walk walk(root, 64);
                      Dos& dos = walk.rig.dos;
                      const std::vector<std::string>& entries = walk.entries;
                      const int count = walk.count;
                      found = 0;
                      for (int i = 0; i < count; ++i) {
                        const std::string path = i == 0 ? "" : entries[i].substr(0, entries[i].find('\0'));
                        found += Search(dos, "C:" + path + "\\*.TXT").size();
                      }
                    }));
  }
  if (found != 10000) Fail("Locate found another number of files");
  const double iname = Find(Quote(root) + " -iname '*.txt'", empty);
  const double stat = Find(Quote(root) + " -type f -printf '%s %T@ %M\\n'", empty);
  std::printf("Locate *.TXT over 50,000 files in 50 directories, %zu found (best of 3):\n", found);
  Row("korvane in-process, tree walk and a search of each", ours);
  Row("find -iname", iname);
  Row("find with a stat of every file", stat);
  Ratio("korvane / find -iname", ours, iname);
  Ratio("korvane / find with a stat of every file", ours, stat);
}

void TreeBench(const std::string& work) {
  const std::string root = work + "/tree10000", empty = work + "/empty";
  fs::create_directories(empty);
  MakeOnce(root, [&] {
    for (int a = 0; a < 100; ++a) {
      const std::string top = root + "/" + Numbered("top", a, 2, "");
      fs::create_directories(top);
      for (int f = 0; f < 5; ++f) std::ofstream(top + "/" + Numbered("f", f, 1, ".txt")) << f;
      for (int b = 0; b < 99; ++b) {
        const std::string sub = top + "/" + Numbered("sub", b, 2, "");
        fs::create_directories(sub);
        for (int f = 0; f < 5; ++f) std::ofstream(sub + "/" + Numbered("f", f, 1, ".txt")) << f;
      }
    }
  });
  int count = 0;
  double ours = 1e30;
  for (int round = 0; round < 3; ++round) {
    ours = std::min(ours, Seconds([&] { count = Walk(root, 10100).count; }));
  }
  if (count != 10001) Fail("the walk found another number of directories");
  const double find = Find(Quote(root) + " -type d", empty);
  std::printf("Dir Tree of %d directories holding 50,000 files (best of 3):\n", count - 1);
  Row("korvane in-process, tree walk", ours);
  Row("find -type d", find);
  Ratio("korvane / find -type d", ours, find);
}

// The peak memory of a process that lists a folder of 100,000 files as
// Dir List does and looks each of them up once more by name (run alone, so
// that the figure is this work's).
void MemoryBench(const std::string& work) {
  const std::string folder = work + "/folder100000";
  MakeOnce(folder, [&] {
    for (int i = 0; i < 100000; ++i) std::ofstream(folder + "/" + Numbered("m", i, 6, ".txt"));
  });
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  std::size_t listed = 0;
  const double seconds = Seconds([&] {
    Rig rig(folder, folder);
    const std::vector<std::string> names = Search(rig.dos, "C:\\*.*");
    listed = names.size();
    for (const std::string& name : names) {
      if (rig.dos.FileExists(Z("C:\\" + name)) != FileResult::Done) Fail("a listed file was not found");
    }
  });
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  std::printf("a folder of %zu files listed, then each file looked up by name:\n", listed);
  Row("korvane in-process, list and lookups", seconds);
  std::printf("  peak memory %.1f MB (%.1f MB before)\n", after.ru_maxrss / 1024.0, before.ru_maxrss / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string work = fs::absolute(argc > 1 ? argv[1] : "bench-hostfolders-work").string();
  fs::create_directories(work);
  // A second argument runs only the parts whose names it holds.
  const std::string only = argc > 2 ? argv[2] : "out,into,tree,locate,whole";
  const auto wanted = [&](const char* part) { return only.find(part) != std::string::npos; };
  if (wanted("out")) CopyOutOfBigFolder(work);
  if (wanted("into")) CopyIntoBigFolder(work);
  if (wanted("tree")) TreeBench(work);
  if (wanted("locate")) LocateBench(work);
  if (wanted("whole")) CopyWholeBigFolder(work);
  if (wanted("memory")) MemoryBench(work);
  return 0;
}
