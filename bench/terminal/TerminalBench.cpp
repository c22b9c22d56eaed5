// The terminal back end in a pseudo-terminal: bytes sent for the first frame
// and for one bar move, processor time while idle at the menu, start-up
// time and peak memory, and the frames sent while a long scan runs (the
// screen goes out at most every 50 ms while the program works). The program
// starts without NOSOUND, as a user starts it, so its start-up time holds
// the start-up chirp (a sweep of about 0.2 s before the first frame); it is
// timed with NOSOUND too. Usage: bench_terminal [PROGRAM]
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "VtermHarness.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int StartRuns = 5;
constexpr auto IdleTime = 5s;
constexpr auto Quiet = 150ms;

bool MenuReady(const VtermHarness& h) {
  return h.Text(4, 7, 24) == " Tamblin - Korvane v2.01" && h.Background(7, 9) == 5 &&
         h.Text(16, 8, 12) == " Exit       " && h.Text(24, 75, 1) == "╝";
}

// User plus system time of a running process, in seconds.
double ProcessorSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Fields after the command name, which is in parentheses and may hold blanks.
  std::istringstream rest(text.substr(text.rfind(')') + 2));
  std::vector<std::string> fields;
  for (std::string f; rest >> f;) fields.push_back(f);
  if (fields.size() < 13) return -1;
  // utime and stime are fields 14 and 15 of the line, 12 and 13 here.
  double ticks = std::stod(fields[11]) + std::stod(fields[12]);
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long StatusKilobytes(pid_t pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
  return -1;
}

// Output in bursts: a frame is output that follows a silence of at least
// FrameGap (ncurses writes one frame in many small writes).
constexpr auto FrameGap = 10ms;

// 49 directories (all the directory table holds) of many empty files each,
// and one X.BAK in each.
void MakeLargeTree(const std::filesystem::path& root) {
  for (int d = 0; d < 49; ++d) {
    const auto dir = root / ("D" + std::to_string(d));
    std::filesystem::create_directories(dir);
    for (int f = 0; f < 6000; ++f) std::ofstream(dir / ("F" + std::to_string(f) + ".TXT"));
    std::ofstream(dir / "X.BAK");
  }
}

[[noreturn]] void Fail(const char* what, const VtermHarness& h) {
  std::fprintf(stderr, "bench_terminal: %s\n%s", what, h.Dump().c_str());
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  // Absolute: the program runs in a directory of its own.
  std::string program = std::filesystem::absolute(argc > 1 ? argv[1] : KORVANE_BINARY);
  char pattern[] = "/tmp/korvane-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  VtermHarness::Options options;
  options.workingDirectory = pattern;

  std::vector<double> startMs;
  std::size_t frameBytes = 0, moveBytes = 0;
  double idleSeconds = 0, pauseSeconds = 0, pauseCpuSeconds = 0;
  long peakKb = 0;
  std::vector<double> quietStartMs;
  VtermHarness::Options quiet = options;
  quiet.args = {"NOSOUND"};
  for (int run = 0; run < 2 * StartRuns; ++run) {
    const bool chirp = run < StartRuns;
    auto start = Clock::now();
    VtermHarness h(program, chirp ? options : quiet);
    if (!h.WaitFor([&] { return MenuReady(h); }, 20s)) Fail("no main menu", h);
    (chirp ? startMs : quietStartMs).push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    h.WaitQuiet(Quiet, 5s);
    if (run == 0) {
      frameBytes = h.BytesRead();

      std::size_t before = h.BytesRead();
      h.Send("\x1b[B");
      if (!h.WaitFor([&] { return h.Background(8, 9) == 5; }, 5s)) Fail("the bar did not move", h);
      h.WaitQuiet(Quiet, 5s);
      moveBytes = h.BytesRead() - before;

      double cpuBefore = ProcessorSeconds(h.Pid());
      h.WaitFor([] { return false; }, std::chrono::duration_cast<std::chrono::milliseconds>(IdleTime));
      idleSeconds = ProcessorSeconds(h.Pid()) - cpuBefore;
      peakKb = StatusKilobytes(h.Pid(), "VmHWM");

      // A Copy onto its own source drive ends in a 5-second message.
      auto shows = [&](const char* text) {
        return h.WaitFor([&] {
          for (int row = 6; row <= 23; ++row)
            if (h.Text(row, 16, 59).find(text) != std::string::npos) return true;
          return false;
        }, 10s);
      };
      const std::pair<const char*, const char*> steps[] = {
          {"\r", "Use substitution list"}, {"n", "select drive letter"},
          {"c", "Enter file specification"}, {"*.*\r", "Exclude files with"},
          {"\r", "Target Drive:"}, {"c", "cannot be the same"}};
      for (const auto& [keys, shown] : steps) {
        h.Send(keys);
        if (!shows(shown)) Fail(shown, h);
      }
      cpuBefore = ProcessorSeconds(h.Pid());
      const auto pauseStart = Clock::now();
      if (!h.WaitFor([&] { return MenuReady(h) && h.Text(23, 16, 10) == std::string(10, ' '); }, 10s))
        Fail("no main menu after the message", h);
      pauseSeconds = std::chrono::duration<double>(Clock::now() - pauseStart).count();
      pauseCpuSeconds = ProcessorSeconds(h.Pid()) - cpuBefore;
    }
    h.Send("\x1b");
    auto status = h.WaitExit(10s);
    if (status != 0) Fail("the program did not end with status 0", h);
  }

  // Locate *.BAK over the large tree, from the answer to the hard copy
  // question (a scan, then a search whose count changes 49 times) to the list.
  const std::filesystem::path tree = std::filesystem::path(pattern) / "large";
  MakeLargeTree(tree);
  double scanSeconds = 0;
  long scanFrames = 0;
  {
    VtermHarness::Options large = options;
    large.args = {"-d", "C:=" + tree.string()};
    VtermHarness h(program, large);
    if (!h.WaitFor([&] { return MenuReady(h); }, 20s)) Fail("no main menu", h);
    h.Send("\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\r");
    if (!h.WaitFor([&] { return h.Text(9, 22, 11) == "Please sele"; }, 10s)) Fail("no drive prompt", h);
    h.Send("c");
    if (!h.WaitFor([&] { return h.Text(23, 16, 25) == "Enter file specification:"; }, 60s)) Fail("no file specification", h);
    h.Send("*.BAK\r");
    if (!h.WaitFor([&] { return h.Text(23, 16, 16) == "Create Hard Copy"; }, 10s)) Fail("no hard copy question", h);
    h.WaitQuiet(Quiet, 5s);
    const auto start = Clock::now();
    std::size_t seen = h.BytesRead();
    auto lastOutput = start - FrameGap;
    h.Send("n");
    const auto framed = [&] {
      if (h.BytesRead() != seen) {
        const auto now = Clock::now();
        if (now - lastOutput >= FrameGap) ++scanFrames;
        lastOutput = now;
        seen = h.BytesRead();
      }
      return h.Text(23, 16, 10) == "Valid keys";
    };
    if (!h.WaitFor(framed, 120s)) Fail("no list after the search", h);
    scanSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    h.Send("\x1b");
    h.WaitQuiet(Quiet, 5s);
    if (!h.WaitFor([&] { return MenuReady(h); }, 10s)) Fail("no main menu after the list", h);
    h.WaitQuiet(Quiet, 5s);
    h.Send("\x1b");
    if (h.WaitExit(10s) != 0) Fail("the program did not end with status 0 after the search", h);
  }
  std::filesystem::remove_all(pattern);

  std::sort(startMs.begin(), startMs.end());
  std::sort(quietStartMs.begin(), quietStartMs.end());
  std::printf("terminal: the program in a pseudo-terminal, started without NOSOUND unless a row says so:\n");
  std::printf("  %-46s %6zu bytes\n", "first full frame", frameBytes);
  std::printf("  %-46s %6zu bytes\n", "one bar move (Down)", moveBytes);
  std::printf("  %-46s %6.1f ms (counted in %ld ms ticks)\n",
              ("processor time idle " + std::to_string(IdleTime.count()) + " s").c_str(), idleSeconds * 1000,
              1000 / sysconf(_SC_CLK_TCK));
  char pause[64];
  std::snprintf(pause, sizeof pause, "processor time in a %.1f s pause", pauseSeconds);
  std::printf("  %-46s %6.1f ms\n", pause, pauseCpuSeconds * 1000);
  std::printf("  %-46s %6.1f ms median, %.1f ms best of %d\n", "start-up to first frame, with the start-up chirp",
              startMs[startMs.size() / 2], startMs.front(), StartRuns);
  std::printf("  %-46s %6.1f ms median, %.1f ms best of %d\n", "start-up to first frame, NOSOUND",
              quietStartMs[quietStartMs.size() / 2], quietStartMs.front(), StartRuns);
  std::printf("  %-46s %6ld KB\n", "peak memory (VmHWM)", peakKb);
  std::printf("  %-46s %6.2f s, %ld frames, %.1f frames a second\n", "Locate over 49 x 6000 files, after start-up",
              scanSeconds, scanFrames, scanSeconds > 0 ? scanFrames / scanSeconds : 0.0);
  return 0;
}
