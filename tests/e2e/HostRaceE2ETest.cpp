// The real program copying between host folders while another process swaps
// a source and a target name, over and over, with links to files outside.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "E2eFixture.h"
#include "VtermHarness.h"
#include "support/TempTree.h"

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

constexpr auto Patience = 60s;  // sanitizer builds copy slowly
const std::string Secret = "OUTSIDE THE DRIVES: never to be read or written\n";

std::string HostText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(HostRaceE2ETest, ACopyWhileNamesAreSwappedForLinksOutsideTouchesNothingOutside) {
  TempTree outside, home, source, target;
  outside.File("secret.dat", Secret);
  outside.File("target.dat", Secret);
  constexpr int Pairs = 3;
  for (int i = 0; i < 200; ++i) source.File("F" + std::to_string(i) + ".DAT", "file " + std::to_string(i) + "\n");
  // Pairs of names: VICTIMn.DAT a file of the drive, LUREn.DAT a link out.
  std::vector<std::array<std::string, 2>> pairs, targetPairs;
  for (int i = 0; i < Pairs; ++i) {
    const std::string victim = "VICTIM" + std::to_string(i) + ".DAT", lure = "LURE" + std::to_string(i) + ".DAT";
    source.File(victim, "inside\n");
    source.Link(outside.Path("secret.dat"), lure);
    target.File(victim, "old copy\n");
    target.Link(outside.Path("target.dat"), lure);
    pairs.push_back({source.Path(victim), source.Path(lure)});
    targetPairs.push_back({target.Path(victim), target.Path(lure)});
  }
  pairs.insert(pairs.end(), targetPairs.begin(), targetPairs.end());

  // One swapping thread a pair, each as fast as it can.
  std::atomic<bool> stop = false;
  std::atomic<long> swaps = 0;
  std::vector<std::thread> swappers;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    swappers.emplace_back([&, i] {
      const auto& pair = pairs[i];
      const bool ofTarget = i >= targetPairs.size();
      while (!stop) {
        if (renameat2(AT_FDCWD, pair[0].c_str(), AT_FDCWD, pair[1].c_str(), RENAME_EXCHANGE) == 0) ++swaps;
        // A copy renamed over a target's link took it away: put it back.
        std::error_code ignored;
        if (ofTarget && !fs::is_symlink(pair[0], ignored) && !fs::is_symlink(pair[1], ignored)) {
          unlink(pair[1].c_str());
          symlink(outside.Path("target.dat").c_str(), pair[1].c_str());
        }
      }
    });
  }

  VtermHarness::Options options;
  options.workingDirectory = home.Root();
  options.args = {"NOSOUND", "-d", "H:=" + home.Root(), "-d", "C:=" + source.Root(), "-d", "D:=" + target.Root()};
  VtermHarness h(KORVANE_BINARY, options);
  ASSERT_EQ(AnswerCopyDialogue(h, 'c', 'd', Patience), "");
  ASSERT_TRUE(StatusShows(h, "Ok to begin? [y/n]", Patience)) << h.Dump();
  h.Send("y");
  // The run ends with its report, or quietly at the main menu.
  ASSERT_TRUE(BackAtTheMenu(h, Patience)) << h.Dump();
  h.Send("\x1b");
  EXPECT_EQ(h.WaitExit(Patience), 0);
  stop = true;
  for (std::thread& swapper : swappers) swapper.join();

  EXPECT_GT(swaps.load(), 1000) << "the swaps ran during the copy";
  EXPECT_EQ(HostText(outside.Path("secret.dat")), Secret);
  EXPECT_EQ(HostText(outside.Path("target.dat")), Secret) << "a copy was written outside";
  int copied = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(target.Root())) {
    if (entry.is_symlink()) continue;
    EXPECT_EQ(HostText(entry.path()).find("OUTSIDE"), std::string::npos) << entry.path() << " holds the outside file";
    ++copied;
  }
  EXPECT_GE(copied, 200);
}
