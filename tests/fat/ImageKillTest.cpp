/*
 * Checks what a killed writer leaves in an image. A child process writes files through a drive and
 * sends one byte on a pipe after each commit; the parent waits for a few of these, kills the child
 * within a later file, and examines the image with outside tools. Reported files must be whole,
 * and any unreported one must be whole or absent.
 */
#include <csignal>
#include <set>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fat/FatFormat.h"
#include "fat/ImageDrive.h"
#include "support/ImageFixture.h"

namespace {

// Must stay below 128, because an index travels over the pipe as a single char.
constexpr int FileCount = 40;
// Size and pattern both depend on the index, so a short file or one with another's data shows up:
// file 3 has 23000 bytes.
std::size_t SizeOf(int i) { return 20000 + static_cast<std::size_t>(i) * 1000; }
std::string NameOf(int i) { return "FILE" + std::to_string(i) + ".DAT"; }

// The child: writes the files in small paced steps and reports each one
// committed on the pipe.
[[noreturn]] void WriteFiles(const std::string& image, int report) {
  std::unique_ptr<Drive> drive = MakeImageDrive(DriveMappingSpec{'A', image, {}});
  try {
    for (int i = 0; i < FileCount; ++i) {
      std::vector<std::uint8_t> data = PatternBytes(SizeOf(i), static_cast<unsigned>(i));
      std::unique_ptr<FileWriter> writer = drive->Create({NameOf(i)});
      // _exit ends the child without running the exit handlers inherited from the test process.
      // The codes 3 to 7 tell which step failed.
      if (!writer) ::_exit(3);
      // The pauses make a file last longer than the parent's delay: file 3 takes 45 steps, at
      // least 9 ms, against 1 ms in round 0.
      for (std::size_t at = 0; at < data.size(); at += 512) {
        std::size_t n = std::min<std::size_t>(512, data.size() - at);
        if (writer->Write(data.data() + at, n) != static_cast<long>(n)) ::_exit(4);
        ::usleep(200);
      }
      if (!writer->Commit(DosTime{1999, 12, 31, 23, 59, 58})) ::_exit(5);
      // Sent only once Commit has succeeded, so a byte received proves a committed file.
      char index = static_cast<char>(i);
      if (::write(report, &index, 1) != 1) ::_exit(6);
    }
  } catch (...) {
    ::_exit(7);
  }
  ::_exit(0);
}

}  // namespace

TEST(ImageKillTest, AProcessKilledWhileWritingLeavesEarlierFilesIntactNoShortFileAndTheImageClean) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ImageScratch scratch;
    std::string image = scratch.Path("kill.img"), error;
    ASSERT_TRUE(FormatImage(image, DisketteFormat::M1_44, "KILL", error)) << error;
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipeFds[0]);
      WriteFiles(image, pipeFds[1]);
    }
    ::close(pipeFds[1]);
    std::set<int> committed;
    char index;
    // Waits for 3, 7 or 11 commits by round. The parent has closed its write end, so read returns
    // 0 if the child ends early.
    while (static_cast<int>(committed.size()) < 3 + round * 4 && ::read(pipeFds[0], &index, 1) == 1)
      committed.insert(index);
    ::usleep(static_cast<useconds_t>(1000 + round * 3700));  // somewhere inside the next file
    ::kill(child, SIGKILL);
    // The child is reaped before the pipe is drained, so reports sent just before the kill are
    // counted too.
    int status = 0;
    ::waitpid(child, &status, 0);
    while (::read(pipeFds[0], &index, 1) == 1) committed.insert(index);
    ::close(pipeFds[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself with status " << status;
    ASSERT_LT(committed.size(), static_cast<std::size_t>(FileCount));

    ToolResult fsck = CheckImage(image);
    EXPECT_EQ(fsck.status, 0) << fsck.output;
    for (int i : committed)
      EXPECT_EQ(Mtype(image, "::" + NameOf(i)), PatternBytes(SizeOf(i), static_cast<unsigned>(i))) << i;
    // Beside them at most the file being written, and only whole: committed
    // just before the kill could be reported.
    std::vector<MdirEntry> listed = Mdir(image);
    EXPECT_LE(listed.size(), committed.size() + 1);
    for (const MdirEntry& e : listed) {
      // The digits start after the four letters of FILE, and stoi stops at the dot: FILE12.DAT
      // gives 12.
      int i = std::stoi(e.name.substr(4));
      if (committed.count(i)) continue;
      EXPECT_EQ(Mtype(image, "::" + e.name), PatternBytes(SizeOf(i), static_cast<unsigned>(i))) << e.name;
    }
  }
}
