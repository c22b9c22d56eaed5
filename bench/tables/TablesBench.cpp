// Tables at the size of a Linux drive, through the real commands over a
// headless console.
// Usage: bench_tables sort ROWS         SortFileTable over rows in several orders
//        bench_tables tree DIRECTORY    Dir Tree of a host directory (drive C:)
//        bench_tables list DIRECTORY    Dir List of a host directory's root, then
//                                       the process's peak resident memory
// Prints "korvane ... SECONDS s" rows (and "peak KB").
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "commands/DirList.h"
#include "commands/DirTree.h"
#include "console/Console.h"
#include "console/HeadlessConsole.h"
#include "dos/DriveMapping.h"
#include "dos/DriveTable.h"
#include "dos/FileServices.h"
#include "dos/TreeReader.h"
#include "drive/StartupError.h"
#include "selection/FileEnumeration.h"
#include "shell/MenuTable.h"
#include "shell/MainMenu.h"
#include "shell/ProgramState.h"

namespace {

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Any key once the script is used up is Esc: viewers and the menu end.
class BenchConsole : public HeadlessConsole {
 public:
  KeyCode ReadKey(const Screen& screen) override {
    if (KeysLeft() == 0) PushKey(Key::Esc);
    return HeadlessConsole::ReadKey(screen);
  }
};

struct Program {
  explicit Program(const std::string& directory) {
    try {
      MountDrives({{'C', directory, {}}}, "", drives);
    } catch (const StartupError& failure) {
      std::fprintf(stderr, "%s\n", failure.what());
      std::exit(2);
    }
    drives.SetCurrentDrive('C');
  }
  DriveTable drives;
  Dos dos{drives};
  BenchConsole device;
  Console console{device};
  ProgramState state{console, dos};
};

// Seconds of one run of the command from its menu choice back to the menu.
double RunCommand(const std::string& directory, void (*command)(ProgramState&), const std::string& keys) {
  Program program(directory);
  MenuTable menu{};
  menu[0].command = command;
  program.device.PushText("\r" + keys);
  const auto start = std::chrono::steady_clock::now();
  RunProgram(program.state, menu, "NOSOUND");
  return Since(start);
}

int Sort(int rows) {
  struct Order {
    const char* name;
    SortKey key;
  };
  std::mt19937 random(7);
  for (const Order& order : {Order{"random names", SortKey::Name}, Order{"names in reverse", SortKey::Name},
                             Order{"random sizes", SortKey::Size}, Order{"sizes smallest first", SortKey::Size},
                             Order{"ten sizes only", SortKey::Size}, Order{"names in order", SortKey::Name}}) {
    BenchConsole device;
    Console console(device);
    DriveTable drives;
    Dos dos(drives);
    ProgramState state(console, dos);
    state.Command.FileTable.resize(static_cast<std::size_t>(rows));
    const std::string what = order.name;
    for (int i = 0; i < rows; ++i) {
      FileRow& row = state.Command.FileTable[static_cast<std::size_t>(i)];
      const int n = what == "names in reverse" ? rows - i : what == "names in order" ? i : static_cast<int>(random() % 1000000);
      char name[32];
      std::snprintf(name, sizeof name, "C:\\DIR\\F%07d.DAT", n);
      row.Name = name;
      row.Size = what == "sizes smallest first" ? i : what == "ten sizes only" ? i % 10 : random() % 100000000;
      row.Stamp = {1989, 1, 1, 0, 0};
    }
    const auto start = std::chrono::steady_clock::now();
    SortFileTable(state, order.key);
    const double seconds = Since(start);
    const auto before = [&](const FileRow& a, const FileRow& b) {
      return order.key == SortKey::Name ? a.Name < b.Name : a.Size > b.Size;
    };
    if (!std::is_sorted(state.Command.FileTable.begin(), state.Command.FileTable.end(), before)) {
      std::fprintf(stderr, "%s: not sorted\n", order.name);
      return 1;
    }
    std::printf("  korvane sort in-process, %-28s %8.3f s\n", order.name, seconds);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_tables sort ROWS | tree DIRECTORY | list DIRECTORY\n");
    return 2;
  }
  const std::string mode = argv[1];
  if (mode == "sort") return Sort(std::atoi(argv[2]));
  if (mode == "tree") {
    // The best of three warm runs.
    double best = 1e9;
    for (int run = 0; run < 3; ++run) best = std::min(best, RunCommand(argv[2], DirTree, "C"));
    std::printf("  %-38s %8.3f s\n", "korvane Dir Tree in-process", best);
    // The walk of the drive's directories alone, as the scan asks for it.
    double walk = 1e9;
    for (int run = 0; run < 3; ++run) {
      Program program(argv[2]);
      std::vector<std::string> paths;
      const auto start = std::chrono::steady_clock::now();
      if (ReadDirectoryTree(program.dos, paths, "C", TreeLimits{}) != 0) return 1;
      walk = std::min(walk, Since(start));
    }
    std::printf("  %-38s %8.3f s\n", "korvane directory walk in-process", walk);
    return 0;
  }
  if (mode == "list") {
    const double seconds = RunCommand(argv[2], DirList, "Cn");
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("  %-38s %8.3f s\n", "korvane Dir List in-process", seconds);
    std::printf("  korvane Dir List in-process, peak memory %ld KB\n", usage.ru_maxrss);
    return 0;
  }
  std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
  return 2;
}
