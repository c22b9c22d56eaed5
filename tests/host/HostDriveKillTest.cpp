// A process writing copies onto a host drive killed at random moments: every
// file under its final name is whole, the old version or the new one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

#include "host/HostDrive.h"
#include "support/TempTree.h"

namespace {

// A child process rewrites a fixed set of files through a HostDrive without end until the parent
// kills it, then the parent reads them back from the host. Each text carries the generation and
// index it was built from, so the reader can rebuild the expected bytes with no record shared
// between the processes. Generation 0 must be complete before the first fork, because every round
// expects all the names to exist.
constexpr int Files = 8;

std::string Name(int i) { return "F" + std::to_string(i) + ".DAT"; }

// A file's text tells its own length, so that any cut shows.
std::string Contents(long generation, int i) {
  // Generation 0 gives file 0 64 bytes and file 1 104793. The minimum of 64 leaves room for the
  // 43-byte header.
  const std::size_t size = 64 + static_cast<std::size_t>((generation * 7919 + i * 104729) % 600000);
  char header[64];
  std::snprintf(header, sizeof header, "generation %09ld file %d size %09zu\n", generation, i, size);
  std::string text(header);
  text.reserve(size);
  for (std::size_t at = text.size(); at < size; ++at) {
    text.push_back(static_cast<char>('a' + (at * 31 + static_cast<std::size_t>(generation)) % 26));
  }
  return text;
}

// Rebuilds the text from the parsed header and compares every byte. An empty file or a cut header
// fails the parse.
bool Whole(const std::string& text) {
  long generation = 0;
  int i = 0;
  std::size_t size = 0;
  if (std::sscanf(text.c_str(), "generation %ld file %d size %zu", &generation, &i, &size) != 3) return false;
  return text == Contents(generation, i);
}

bool WriteGeneration(HostDrive& drive, long generation) {
  for (int i = 0; i < Files; ++i) {
    const std::string text = Contents(generation, i);
    std::unique_ptr<FileWriter> writer = drive.Create({Name(i)});
    if (!writer) return false;
    for (std::size_t at = 0; at < text.size(); at += 2048) {
      const std::size_t n = std::min<std::size_t>(2048, text.size() - at);
      if (writer->Write(reinterpret_cast<const std::uint8_t*>(text.data() + at), n) != static_cast<long>(n)) {
        return false;
      }
    }
    // Files are committed one by one, so a kill can leave two generations side by side; only each
    // file by itself must be whole.
    if (!writer->Commit({1995, 1, 1, 0, 0, 0})) return false;
  }
  return true;
}

int KillCount() {
  const char* wanted = std::getenv("KORVANE_HOST_KILLS");  // more by hand
  // Unset, non-numeric, zero or negative values give 40.
  return wanted && std::atoi(wanted) > 0 ? std::atoi(wanted) : 40;
}

TEST(HostDriveKillTest, AKilledCopyNeverLeavesPartOfAFileUnderItsName) {
  TempTree tree;
  {
    HostDrive drive(tree.Root(), {});
    ASSERT_TRUE(WriteGeneration(drive, 0));
  }
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay(0, 40000);  // microseconds
  const int kills = KillCount();
  int replaced = 0;
  for (int round = 1; round <= kills; ++round) {
    SCOPED_TRACE("kill " + std::to_string(round) + ", seed " + std::to_string(seed));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      HostDrive drive(tree.Root(), {});
      // Round 3 starts at 300000, which keeps its generations apart from those of earlier rounds.
      for (long generation = round * 100000L;; ++generation) {
        // _exit skips the destructors and test teardown the child inherited, which would otherwise
        // run in both processes.
        if (!WriteGeneration(drive, generation)) _exit(1);
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed on its own: " << status;

    HostDrive drive(tree.Root(), {});
    const std::optional<std::vector<DirRecord>> listed = drive.ListDirectory({});
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), static_cast<std::size_t>(Files)) << "only the final names are shown";
    for (int i = 0; i < Files; ++i) {
      const std::string text = tree.Read(Name(i));
      EXPECT_TRUE(Whole(text)) << Name(i) << " is cut at " << text.size() << " bytes";
      // Counts a file again in each round, so 40 kills can give up to 320.
      if (text.rfind("generation 000000000", 0) != 0) ++replaced;
    }
  }
  // The kills fell among the writes, not all before the first one.
  EXPECT_GT(replaced, 0);
  std::cout << kills << " kills, " << replaced << " files found replaced\n";
}

}  // namespace
