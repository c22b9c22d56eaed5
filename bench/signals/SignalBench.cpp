// Time from a termination signal to the end of the program, in a
// pseudo-terminal, at the moments a user or a system may send one: the main
// menu, the diskette prompt, the middle of a big copy (onto an image and
// onto a host folder), a directory scan and a print-out waiting for its
// command; and the time a printer command that never ends takes to become a
// device time-out. Usage: bench_signals [PROGRAM]
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "VtermHarness.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

// An odd count, so Report's middle element is the true median: index 3 of the 7 sorted times.
constexpr int Runs = 7;
const std::string Down = "\x1b[B";

std::string program;
fs::path work;

[[noreturn]] void Fail(const std::string& what, const VtermHarness& h) {
  std::fprintf(stderr, "bench_signals: %s\n%s", what.c_str(), h.Dump().c_str());
  std::exit(1);
}

// The variable stands before the command and the redirection after it, so the string must be one
// simple command. Its output is dropped, and a failure prints only the command's text.
void Shell(const std::string& command) {
  if (std::system(("MTOOLS_SKIP_CHECK=1 " + command + " >/dev/null 2>&1").c_str()) != 0) {
    std::fprintf(stderr, "bench_signals: failed: %s\n", command.c_str());
    std::exit(1);
  }
}

std::string Status(const VtermHarness& h) { return h.Text(23, 16, 59); }

// Only the start of the status line is compared, so text after the question does not matter.
// Waiting for each question before its answer keeps the scripted keys in step with the program.
void Expect(VtermHarness& h, const std::string& text) {
  if (!h.WaitFor([&] { return Status(h).starts_with(text); }, 30s)) Fail("never showed: " + text, h);
}

// An empty key only waits for the prompt; the directory scan uses that to send its letter later.
void DrivePrompt(VtermHarness& h, const std::string& key) {
  if (!h.WaitFor([&] { return h.Text(9, 22, 37) == "Please select drive letter or [Q]uit>"; }, 30s))
    Fail("no drive prompt", h);
  h.Send(key);
}

std::unique_ptr<VtermHarness> Start(const std::vector<std::string>& drives, const std::string& printer = "") {
  VtermHarness::Options options;
  options.workingDirectory = (work / "h").string();
  options.args = {"NOSOUND", "-d", "H:=" + (work / "h").string()};
  for (const std::string& drive : drives) options.args.insert(options.args.end(), {"-d", drive});
  if (!printer.empty()) options.args.insert(options.args.end(), {"--printer", printer});
  auto h = std::make_unique<VtermHarness>(program, options);
  // Colour 5 behind row 7 is the menu bar on Copy, so callers can count their Down keys from the
  // first item.
  if (!h->WaitFor([&] { return h->Text(7, 8, 12) == " Copy       " && h->Background(7, 9) == 5; }, 30s))
    Fail("no main menu", *h);
  h->WaitQuiet(50ms, 5s);
  return h;
}

// Enter takes Copy, where Start left the bar. The caller sets diskette when the target brings up
// the extra question about the number of diskettes. Returns right after the last Y, so the caller
// must wait for the moment it wants to interrupt.
void StartCopy(VtermHarness& h, const std::string& target, bool diskette) {
  h.Send("\r");
  Expect(h, "Use substitution list [y/n]?");
  h.Send("n");
  DrivePrompt(h, "c");
  Expect(h, "Enter file specification:");
  h.Send("*.*\r");
  Expect(h, "Exclude files with:");
  h.Send("\r");
  Expect(h, "Target Drive:");
  h.Send(target);
  Expect(h, "Target directory (RETURN if Root)");
  h.Send("\r");
  if (diskette) {
    Expect(h, "Calculate number of diskettes for copy? [y/n]");
    h.Send("n");
  }
  Expect(h, "Ok to begin? [y/n]");
  h.Send("y");
}

// Milliseconds from the signal to the end; the status must be 128 + signal.
double Stop(VtermHarness& h, int signal) {
  // Read before kill, so the delivery of the signal counts too.
  const auto sent = Clock::now();
  kill(h.Pid(), signal);
  const std::optional<int> status = h.WaitExit(30s);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
  // SIGTERM is 15 and must give 143, SIGINT is 2 and must give 130. An empty optional equals no
  // number, so a missing status fails here as well.
  if (status != 128 + signal) Fail("ended with another status", h);
  if (h.AltScreen()) Fail("the terminal was not given back", h);
  return ms;
}

void Report(const std::string& label, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  std::printf("  %-44s %7.1f ms median, %.1f ms worst of %zu\n", label.c_str(), ms[ms.size() / 2], ms.back(),
              ms.size());
}

// Each run starts a program of its own. Only the time that run returns is kept, so its preparation
// is not in the figures.
void Measure(const std::string& label, const std::function<double()> run) {
  std::vector<double> ms;
  for (int i = 0; i < Runs; ++i) ms.push_back(run());
  Report(label, ms);
}

}  // namespace

int main(int argc, char** argv) {
  // Made absolute because the program is started in another working directory, where a relative
  // path would no longer lead to it.
  program = fs::absolute(argc > 1 ? argv[1] : KORVANE_BINARY);
  char pattern[] = "/tmp/korvane-bench-signals-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  work = pattern;
  for (const char* d : {"h", "c", "a", "t", "big", "tree"}) fs::create_directories(work / d);

  std::printf("signals: from the signal to the end of the program started with NOSOUND (status 128 + signal, terminal "
              "given back):\n");
  for (const auto& [signal, name] : {std::pair{SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"},
                                     {SIGQUIT, "SIGQUIT"}}) {
    // The harness is a temporary that lives to the end of the full expression, so it outlasts the
    // call of Stop.
    Measure(std::string("at the main menu, ") + name, [&] { return Stop(*Start({}), signal); });
  }

  // Diskette 1 takes BIG.DAT, MID.DAT waits for diskette 2.
  for (const auto& [name, size] : {std::pair{"BIG.DAT", 300000}, {"MID.DAT", 200000}}) {
    // A 360K diskette has 368640 bytes at most. After the 300000 of BIG.DAT fewer than 68640 are
    // left, too few for the 200000 of MID.DAT.
    std::ofstream out(work / "c" / name, std::ios::binary);
    for (int i = 0; i < size; ++i) out.put(static_cast<char>(i * 7 % 251));
  }
  Measure("at the diskette prompt, SIGTERM", [&] {
    // Every run needs an empty first diskette; an image left by the run before would already hold
    // BIG.DAT.
    fs::remove(work / "a" / "disk01.img");
    auto h = Start({"C:=" + (work / "c").string(), "A:=" + (work / "a" / "disk##.img").string() + ",format=360K"});
    StartCopy(*h, "a", true);
    Expect(*h, "Diskette 1 is full.");
    h->WaitQuiet(50ms, 5s);
    return Stop(*h, SIGTERM);
  });

  // A 1.5 GiB file of holes onto a 2 GiB FAT16 image and onto a host folder.
  std::ofstream(work / "big" / "BIG.DAT").close();
  fs::resize_file(work / "big" / "BIG.DAT", 1536ull << 20);
  const fs::path image = work / "fixed.img";
  for (const auto& [label, target] : {std::pair{"copying onto an image, SIGINT", "T:=" + image.string()},
                                      {"copying onto a host folder, SIGINT", "T:=" + (work / "t").string()}}) {
    Measure(label, [&] {
      fs::remove(image);
      // The size is in blocks of 1024 bytes, so 2097152 make 2 GiB. The -C option creates the file
      // and refuses an existing one, hence the removal before it.
      Shell("mkfs.fat -F 16 -C '" + image.string() + "' 2097152");
      auto h = Start({"C:=" + (work / "big").string(), target});
      StartCopy(*h, "t", false);
      Expect(*h, "Copy in progress.");
      // Well into the copy: its figure moves (so the screen is never quiet).
      h->WaitFor([&] { return h->Text(23, 71, 4).ends_with('%'); }, 5s);
      // With both times equal this is a pause of at most 300 ms.
      h->WaitQuiet(300ms, 300ms);
      if (!Status(*h).starts_with("Copy in progress.")) Fail("the copy was over", *h);
      return Stop(*h, SIGINT);
    });
  }

  // 49 directories of 2000 files.
  for (int d = 0; d < 49; ++d) {
    const fs::path directory = work / "tree" / ("DIR" + std::to_string(d));
    fs::create_directories(directory);
    for (int f = 0; f < 2000; ++f) std::ofstream(directory / ("F" + std::to_string(f) + ".DAT")).close();
  }
  Measure("during a directory scan, SIGHUP", [&] {
    auto h = Start({"C:=" + (work / "tree").string()});
    // Three Downs from Copy reach the fourth item, Dir Tree.
    h->Send(Down + Down + Down + "\r");
    DrivePrompt(*h, "");
    h->WaitIdle(50ms, 5s);
    h->Send("c");
    // The letter has been read and no further key is awaited, so the program is at work on the
    // scan when the signal comes.
    if (!h->WaitFor([&] { return h->InputPending() == 0 && !h->WaitingForKey(); }, 30s)) Fail("no scan", *h);
    return Stop(*h, SIGHUP);
  });

  // Dir List of twelve files, printed to a command that never ends.
  fs::create_directories(work / "c" / "DOCS");
  for (int n = 1; n <= 12; ++n) std::ofstream(work / "c" / "DOCS" / ("F" + std::to_string(n) + ".TXT")) << "x";
  const auto printOut = [&](VtermHarness& h) {
    h.Send(Down + Down + "\r");
    DrivePrompt(h, "c");
    Expect(h, "Use SPACE BAR to flag a single directory.");
    // Down moves to the next directory, Space flags it and Enter accepts.
    h.Send(Down + " \r");
    Expect(h, "Valid keys:");
    h.Send("\x1b");
    Expect(h, "Would you like a print out [y/n] ?");
    h.Send("y");
  };
  Measure("during a print-out's wait for its command, SIGQUIT", [&] {
    // Here cat takes all the output first, then sleep keeps the command alive, so the program has
    // nothing left to write and only waits for the end.
    auto h = Start({"C:=" + (work / "c").string()}, "|cat >/dev/null; sleep 60");
    printOut(*h);
    h->WaitQuiet(300ms, 5s);
    return Stop(*h, SIGQUIT);
  });

  std::printf("printer: a command that never ends, from the answer Y to the trap's first line\n");
  std::vector<double> seconds;
  for (int i = 0; i < 2; ++i) {
    // This command never reads its input, unlike the one above.
    auto h = Start({"C:=" + (work / "c").string()}, "|sleep 60");
    printOut(*h);
    const auto asked = Clock::now();
    // Expect gives up after 30 s, so the device time-out must come sooner than that.
    Expect(*h, "Error in execution.  Error code is  24 ");
    seconds.push_back(std::chrono::duration<double>(Clock::now() - asked).count());
    // The time is dropped, but the status and the terminal are still checked.
    Stop(*h, SIGTERM);
  }
  std::printf("  %-44s %7.2f s, %.2f s\n", "|sleep 60", seconds[0], seconds[1]);
  fs::remove_all(work);
  return 0;
}
