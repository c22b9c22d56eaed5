// One Copy *.* through the real program in a pseudo-terminal, as a user runs
// it: started with NOSOUND, the dialogue answered key by key (no diskette
// estimate, a key at every diskette prompt), back at the menu, out by its Exit item. Prints
// one line: the seconds from the program's start to its exit, the seconds of
// the Copy itself (from the answer to "Ok to begin" to the menu), the bytes
// sent to the terminal during the Copy, the program's peak memory, the files
// in the target (every folder below it; -1 for a target that is no host
// folder) and the diskette prompts answered.
// Usage: bench_copy HOME SOURCE TARGET [WRAPPER ...]
//   HOME: the host directory of H: (current)
//   SOURCE, TARGET: the mappings of C: and A: (a host directory, an image,
//     an image set; options after a comma: "set/disk##.img,format=1.44M")
//   WRAPPER: a command the program runs under (/usr/bin/strace -f -c -o FILE)
// With BENCH_COPY_SOUND=1 in the environment the program runs with its sound;
// BENCH_COPY_PROGRAM names another build of it to run (an older one, to
// compare); BENCH_COPY_BRANCH=DIRECTORY flags that directory of C: (as the
// picker shows it: "\" for the whole drive) as a branch with `+`.
//   BENCH_COPY_PICK=N flags line N of the source's directory picker (a
//   source with subdirectories); BENCH_COPY_INTO=DIR is the target directory
//   typed in place of the root.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "E2eFixture.h"
#include "VtermHarness.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto Patience = 600s;

long StatusKilobytes(pid_t pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
  return -1;
}

// A mapping's path made absolute, its options kept.
std::string Mapping(const char* argument) {
  const std::string text = argument;
  const std::size_t comma = text.find(',');
  return std::filesystem::absolute(text.substr(0, comma)).string() +
         (comma == std::string::npos ? "" : text.substr(comma));
}

[[noreturn]] void Fail(const std::string& what, const VtermHarness& h) {
  std::fprintf(stderr, "bench_copy: %s\n%s", what.c_str(), h.Dump().c_str());
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_copy HOME SOURCE TARGET [WRAPPER ...]\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const std::string home = fs::absolute(argv[1]), source = Mapping(argv[2]), target = Mapping(argv[3]);
  const char* flagged = std::getenv("BENCH_COPY_BRANCH");
  const std::string branch = flagged != nullptr ? flagged : "";
  VtermHarness::Options options;
  options.workingDirectory = home;
  std::vector<std::string> command(argv + 4, argv + argc);
  const bool wrapped = !command.empty();
  const char* other = std::getenv("BENCH_COPY_PROGRAM");
  const std::string korvane = other != nullptr && *other != '\0' ? other : KORVANE_BINARY;
  const std::string program = wrapped ? command.front() : korvane;
  if (wrapped) {
    command.erase(command.begin());
    command.push_back(korvane);
  }
  options.args = command;
  const char* sound = std::getenv("BENCH_COPY_SOUND");
  if (sound == nullptr || std::string(sound) != "1") options.args.push_back("NOSOUND");
  for (const std::string& arg : {std::string("-d"), "H:=" + home, std::string("-d"), "C:=" + source,
                                 std::string("-d"), "A:=" + target})
    options.args.push_back(arg);

  const auto start = Clock::now();
  VtermHarness h(program, options);
  const char* pick = std::getenv("BENCH_COPY_PICK");
  const char* into = std::getenv("BENCH_COPY_INTO");
  const int pickerLine = pick != nullptr && *pick != '\0' ? std::atoi(pick) : -1;
  if (const std::string failed = AnswerCopyDialogue(h, 'c', 'a', Patience, pickerLine, into ? into : "", branch);
      !failed.empty())
    Fail("the Copy dialogue did not go through", h);
  const std::string estimate = "Calculate number of diskettes for copy? [y/n]", begin = "Ok to begin? [y/n]";
  if (!h.WaitFor([&] { return StatusShows(h, estimate, 0s) || StatusShows(h, begin, 0s); }, Patience))
    Fail("no \"Ok to begin\"", h);
  if (StatusShows(h, estimate, 0s)) h.Send("n");
  if (!StatusShows(h, begin, Patience)) Fail("no \"Ok to begin\"", h);
  const std::size_t before = h.BytesRead();
  const auto begun = Clock::now();
  h.Send("y");
  const int prompts = AnswerDiskettePrompts(h, Patience);
  if (prompts < 0) Fail("the Copy did not end at the menu", h);
  const double copySeconds = std::chrono::duration<double>(Clock::now() - begun).count();
  const std::size_t copyBytes = h.BytesRead() - before;
  // The wrapper's own memory is not the program's: the peak is only known
  // of the program run directly.
  const long peak = wrapped ? -1 : StatusKilobytes(h.Pid(), "VmHWM");
  // Out by the menu's Exit (up from Copy, then Enter), as a user may leave:
  // a lone Esc waits ESCDELAY for the rest of a key's bytes.
  h.Send("\x1b[A\r");
  if (h.WaitExit(Patience) != 0) Fail("the program did not end with status 0", h);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  long files = -1;
  if (fs::is_directory(target)) {
    files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(target)) files += entry.is_regular_file() ? 1 : 0;
  }
  std::printf("%.3f %.3f %zu %ld %ld %d\n", seconds, copySeconds, copyBytes, peak, files, prompts);
  return 0;
}
