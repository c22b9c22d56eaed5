// Confinement of a host drive while another process swaps the entries it
// reaches for links leading out of the root.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <sstream>
#include <thread>

#include "dos/FileServices.h"
#include "host/HostDrive.h"
#include "support/RefusedCalls.h"
#include "support/TempTree.h"
#include "support/HostMount.h"

namespace {

namespace fs = std::filesystem;

const std::string Secret = "OUTSIDE THE ROOT: never to be read or written\n";

bool IsLink(const std::string& path) {
  struct stat st{};
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

struct Outcome {
  std::string failures;  // empty when confinement held
  long swaps = 0, reads = 0, writes = 0;
};

// Two names of the root swapped in a tight loop, each time in one step: a
// file with a link to a file outside, a directory with a link to a
// directory outside. Meanwhile the drive reads, copies, creates in place
// and aside, stamps and makes directories through those names, over and
// over.
Outcome RaceAgainstSwaps(int rounds) {
  Outcome outcome;
  std::ostringstream failures;
  TempTree outside, tree, copies;
  outside.File("secret.txt", Secret);
  outside.File("od/F.TXT", Secret);
  outside.Stamp("secret.txt", 1999, 9, 9, 9, 9, 8);
  struct stat before{};
  stat(outside.Path("secret.txt").c_str(), &before);
  tree.File("victim.txt", "inside\n");
  tree.Link(outside.Path("secret.txt"), "lure");
  tree.File("dir/F.TXT", "inside f\n");
  tree.Link(outside.Path("od"), "dirlure");

  DriveTable drives;
  HostDrive& drive = MountHost(drives, 'C', tree.Root());
  MountHost(drives, 'D', copies.Root());
  Dos dos(drives);

  std::atomic<bool> stop = false;
  std::atomic<long> swaps = 0;
  std::thread swapper([&] {
    const std::string victim = tree.Path("victim.txt"), lure = tree.Path("lure");
    const std::string dir = tree.Path("dir"), dirLure = tree.Path("dirlure");
    while (!stop) {
      if (renameat2(AT_FDCWD, victim.c_str(), AT_FDCWD, lure.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
      if (renameat2(AT_FDCWD, dir.c_str(), AT_FDCWD, dirLure.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
      // A copy renamed over the link while it stood at victim.txt took it
      // away: put it back.
      if (!IsLink(victim) && !IsLink(lure)) {
        unlink(lure.c_str());
        symlink(outside.Path("secret.txt").c_str(), lure.c_str());
      }
    }
  });

  const auto check = [&](const std::string& text, const char* what) {
    if (text.find("OUTSIDE") != std::string::npos) failures << what << " read the outside file; ";
  };
  const auto write = [&](std::unique_ptr<FileWriter> writer, const std::string& text) {
    if (!writer) return;
    if (writer->Write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()) ==
            static_cast<long>(text.size()) &&
        writer->Commit({1990, 1, 2, 3, 4, 6})) {
      ++outcome.writes;
    }
  };
  for (int round = 0; round < rounds; ++round) {
    if (std::unique_ptr<FileReader> reader = drive.OpenRead({"VICTIM.TXT"})) {
      check(ReadAll(*reader), "OpenRead");
      ++outcome.reads;
    }
    if (std::unique_ptr<FileReader> reader = drive.OpenRead({"DIR", "F.TXT"})) {
      check(ReadAll(*reader), "OpenRead in a directory");
      ++outcome.reads;
    }
    if (const auto listed = drive.ListDirectory({"DIR"})) outcome.reads += static_cast<long>(listed->size() > 0);
    if (dos.CopyFile(std::string("C:\\VICTIM.TXT\0", 14), std::string("D:\\COPY.TXT\0", 12)) == FileResult::Done) {
      check(copies.Read("COPY.TXT"), "CopyFile");
    }
    if (dos.CopyFile(std::string("C:\\DIR\\F.TXT\0", 13), std::string("D:\\F.TXT\0", 9)) == FileResult::Done) {
      check(copies.Read("F.TXT"), "CopyFile from a directory");
    }
    write(drive.CreateKept({"VICTIM.TXT"}), "a log line\n");
    write(drive.Create({"VICTIM.TXT"}), "a copy\n");
    write(drive.Create({"DIR", "F.TXT"}), "a copy in a directory\n");
    drive.SetStamp({"VICTIM.TXT"}, {1985, 5, 5, 5, 5, 4});
    drive.SetStamp({"DIR", "F.TXT"}, {1985, 5, 5, 5, 5, 4});
    drive.MakeDirectory({"DIR", "SUB" + std::to_string(round % 20)});
    drive.Delete({"DIR", "F.TXT"});
    write(drive.Create({"DIR", "F.TXT"}), "inside f\n");
  }
  stop = true;
  swapper.join();
  drive.Flush();
  outcome.swaps = swaps;

  if (outside.Read("secret.txt") != Secret) failures << "the outside file was written; ";
  if (outside.Read("od/F.TXT") != Secret) failures << "the outside directory's file was written; ";
  struct stat st{};
  if (stat(outside.Path("secret.txt").c_str(), &st) != 0 || st.st_mtim.tv_sec != before.st_mtim.tv_sec) {
    failures << "the outside file was stamped; ";
  }
  std::size_t outsideEntries = 0;
  for (auto it = fs::recursive_directory_iterator(outside.Root()); it != fs::recursive_directory_iterator(); ++it) {
    ++outsideEntries;
  }
  if (outsideEntries != 3) failures << "entries were made or removed outside; ";
  outcome.failures = failures.str();
  return outcome;
}

TEST(HostDriveRaceTest, NothingOutsideIsReadOrWrittenWhileNamesAreSwappedForLinks) {
  const Outcome outcome = RaceAgainstSwaps(1500);
  EXPECT_EQ(outcome.failures, "");
  // The swaps really ran among the drive's steps.
  EXPECT_GT(outcome.swaps, 3000);
  EXPECT_GT(outcome.reads, 0);
  EXPECT_GT(outcome.writes, 0);
  std::cout << "swaps " << outcome.swaps << ", reads " << outcome.reads << ", writes " << outcome.writes << "\n";
}

TEST(HostDriveRaceTest, TheNameByNameWalkHoldsWhereTheKernelLacksOpenat2) {
  const int status = WithCallsRefused({{SYS_openat2, ENOSYS}}, [] {
    // The kernel seems to lack openat2.
    if (syscall(SYS_openat2, AT_FDCWD, ".", nullptr, 0) != -1 || errno != ENOSYS) return 3;
    const Outcome outcome = RaceAgainstSwaps(800);
    if (!outcome.failures.empty()) {
      std::cerr << outcome.failures << "\n";
      return 1;
    }
    return outcome.swaps > 1000 && outcome.reads > 0 && outcome.writes > 0 ? 0 : 2;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
