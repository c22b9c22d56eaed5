// One backup onto a set of diskette images through the real program in a
// pseudo-terminal, as a user runs it: started with NOSOUND, Copy *.* from C:
// to A:, no estimate, every diskette prompt answered with a key, back at the
// menu, Esc. Prints one line: the seconds from the program's start to its
// exit, the seconds of the Copy itself (from the answer to "Ok to begin" to
// the menu) and the diskettes it asked for beyond the first.
// Usage: bench_verifyset HOME SOURCE SET [OPTION ...]
//   SET: the set's path with its run of #, and its options
//   ("/tmp/a/disk##.img,format=1.44M"); OPTIONs go on the program's command
//   line (--no-verify).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "E2eFixture.h"
#include "VtermHarness.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto Patience = 900s;  // a slow medium takes minutes

[[noreturn]] void Fail(const std::string& what, const VtermHarness& h) {
  std::fprintf(stderr, "bench_verifyset: %s\n%s", what.c_str(), h.Dump().c_str());
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_verifyset HOME SOURCE SET [OPTION ...]\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const std::string home = fs::absolute(argv[1]), source = fs::absolute(argv[2]);
  VtermHarness::Options options;
  options.workingDirectory = home;
  options.args = {"NOSOUND", "-d", "H:=" + home, "-d", "C:=" + source, "-d", std::string("A:=") + argv[3]};
  for (int i = 4; i < argc; ++i) options.args.push_back(argv[i]);

  const auto start = Clock::now();
  VtermHarness h(KORVANE_BINARY, options);
  if (!AnswerCopyDialogue(h, 'c', 'a', Patience).empty()) Fail("the Copy dialogue did not go through", h);
  if (!StatusShows(h, "Calculate number of diskettes for copy? [y/n]", Patience)) Fail("no estimate question", h);
  h.Send("n");
  if (!StatusShows(h, "Ok to begin? [y/n]", Patience)) Fail("no \"Ok to begin\"", h);
  const auto begun = Clock::now();
  h.Send("y");
  const auto status = [&] { return h.Text(23, 16, 59); };
  int asked = 0;
  for (;;) {
    const auto next = [&] {
      const std::string shown = status();
      return shown.find_first_not_of(' ') == std::string::npos ||
             shown.rfind("Diskette" + std::string(" ") + std::to_string(asked + 1) + " is full.", 0) == 0 ||
             shown.rfind("Errors encountered.", 0) == 0;
    };
    if (!h.WaitFor(next, Patience)) Fail("the Copy did not go on", h);
    const std::string shown = status();
    if (shown.rfind("Errors encountered.", 0) == 0) Fail("the Copy met errors", h);
    if (shown.find_first_not_of(' ') == std::string::npos && h.Text(19, 16, 59).find_first_not_of(' ') == std::string::npos)
      break;
    if (shown.rfind("Diskette", 0) == 0) {
      ++asked;
      h.Send(" ");
    }
  }
  const double copySeconds = std::chrono::duration<double>(Clock::now() - begun).count();
  h.Send("\x1b");
  if (h.WaitExit(Patience) != 0) Fail("the program did not end with status 0", h);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("%.3f %.3f %d\n", seconds, copySeconds, asked);
  return 0;
}
