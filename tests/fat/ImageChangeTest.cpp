// An image file changed, truncated or replaced by another program while a
// drive has it open, and a full host disk under a sparse image.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "fat/FatFormat.h"
#include "fat/ImageDrive.h"
#include "support/ImageFixture.h"
#include "support/ImageMount.h"

namespace {

const DosTime Stamp{1996, 4, 5, 6, 7, 8};

std::string Format(const ImageScratch& scratch, const std::string& name, const std::string& label = "") {
  std::string error, path = scratch.Path(name);
  EXPECT_TRUE(FormatImage(path, DisketteFormat::M1_44, label, error)) << error;
  return path;
}

// A host file with the bytes, for mcopy to put onto an image.
std::string HostFile(const ImageScratch& scratch, const std::string& name, const std::vector<std::uint8_t>& bytes) {
  std::string path = scratch.Path(name);
  WriteHostFile(path, bytes);
  return path;
}

void ExpectClean(const std::string& image) {
  ToolResult fsck = CheckImage(image);
  EXPECT_EQ(fsck.status, 0) << fsck.output;
}

}  // namespace

TEST(ImageChangeTest, AFileAnotherProgramPutOntoTheImageSurvivesOurNextWrite) {
  struct Case {
    const char* name;
    bool replacesOurs;  // the change takes away what we wrote before it
    std::function<std::string(const ImageScratch&, const std::string&)> change;  // the shell command
  };
  const std::vector<std::uint8_t> outside = PatternBytes(40000, 9);
  const Case cases[] = {
      {"mcopy onto the image", false,
       [&](const ImageScratch& s, const std::string& image) {
         return "mcopy -i " + ShellQuote(image) + " " + ShellQuote(HostFile(s, "out.bin", outside)) + " ::OUT.BIN";
       }},
      {"cp of another image over it", true,
       [&](const ImageScratch& s, const std::string& image) {
         std::string other = Format(s, "other.img", "OTHER");
         EXPECT_TRUE(PutFile(*MountImage(other), {"OUT.BIN"}, outside, Stamp));
         return "cp " + ShellQuote(other) + " " + ShellQuote(image);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageScratch scratch;
    std::string image = Format(scratch, "one.img");
    std::unique_ptr<Drive> drive = MountImage(image);
    ASSERT_TRUE(PutFile(*drive, {"FIRST.DAT"}, PatternBytes(30000, 1), Stamp));
    drive->Flush();
    ASSERT_EQ(RunTool(c.change(scratch, image)).status, 0);
    ASSERT_TRUE(PutFile(*drive, {"SECOND.DAT"}, PatternBytes(50000, 2), Stamp));
    drive->Flush();

    ExpectClean(image);
    EXPECT_EQ(Mtype(image, "::OUT.BIN"), outside);
    EXPECT_EQ(Mtype(image, "::SECOND.DAT"), PatternBytes(50000, 2));
    if (!c.replacesOurs) {
      EXPECT_EQ(Mtype(image, "::FIRST.DAT"), PatternBytes(30000, 1));
    }
    EXPECT_EQ(GetFile(*drive, {"OUT.BIN"}), outside);
  }
}

TEST(ImageChangeTest, AChangeWhileAFileIsWrittenFailsThatFileAndTheRetryWritesIt) {
  ImageScratch scratch;
  std::string image = Format(scratch, "one.img");
  const std::vector<std::uint8_t> outside = PatternBytes(40000, 9), ours = PatternBytes(200000, 3);
  std::unique_ptr<Drive> drive = MountImage(image);
  {
    std::unique_ptr<FileWriter> writer = drive->Create({"OURS.DAT"});
    ASSERT_TRUE(writer);
    ASSERT_EQ(writer->Write(ours.data(), 100000), 100000);  // part of it on the medium already
    ASSERT_EQ(RunTool("mcopy -i " + ShellQuote(image) + " " + ShellQuote(HostFile(scratch, "out.bin", outside)) +
                      " ::OUT.BIN")
                  .status,
              0);
    EXPECT_EQ(DeviceErrorOf([&] {
                writer->Write(ours.data() + 100000, 100000);
                writer->Commit(Stamp);
              }),
              DosError::DeviceIoError);
    EXPECT_EQ(writer->Write(ours.data(), 10), -1) << "the writer is finished";
  }
  EXPECT_EQ(Mtype(image, "::OUT.BIN"), outside);
  // The retry reads the volume afresh and writes the file beside the other one.
  ASSERT_TRUE(PutFile(*drive, {"OURS.DAT"}, ours, Stamp));
  drive->Flush();
  ExpectClean(image);
  EXPECT_EQ(Mtype(image, "::OUT.BIN"), outside);
  EXPECT_EQ(Mtype(image, "::OURS.DAT"), ours);
}

TEST(ImageChangeTest, AnImageTruncatedOrReplacedDuringATransferFailsTheNextWriteAndEveryFlush) {
  struct Case {
    const char* name;
    bool beforeFlush;  // the change falls between a file's commit and its flush
    std::optional<DosError> firstFailure;  // of the first write that fails; none: replaced
    const char* command;
  };
  const Case cases[] = {
      {"truncated between two files", false, DosError::DiskMediaError, "truncate -s 700000 IMG"},
      {"truncated before the flush", true, DosError::DiskMediaError, "truncate -s 700000 IMG"},
      {"replaced in place before the flush", true, std::nullopt, "cp OTHER IMG"},
      {"replaced by a rename before the flush", true, std::nullopt, "mv OTHER IMG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageScratch scratch;
    std::string image = Format(scratch, "one.img"), other = Format(scratch, "other.img", "OTHER");
    std::string command = c.command;
    command.replace(command.find("IMG"), 3, ShellQuote(image));
    if (command.find("OTHER") != std::string::npos) command.replace(command.find("OTHER"), 5, ShellQuote(other));
    std::unique_ptr<Drive> drive = MountImage(image);
    // As a Move does: a source may go only once its copy was flushed.
    std::vector<int> sourcesGiven;
    for (int i = 0; i < 6; ++i) {
      SCOPED_TRACE(i);
      if (i == 3 && !c.beforeFlush) {
        ASSERT_EQ(RunTool(command).status, 0);
      }
      std::optional<DosError> written = DeviceErrorOf(
          [&] { ASSERT_TRUE(PutFile(*drive, {"F" + std::to_string(i) + ".DAT"}, PatternBytes(20000, i), Stamp)); });
      if (i == 3 && c.beforeFlush) {
        ASSERT_EQ(RunTool(command).status, 0);
      }
      std::optional<DosError> flushed = written ? written : DeviceErrorOf([&] { drive->Flush(); });
      if (i < 3) {
        EXPECT_EQ(written, std::nullopt);
        EXPECT_EQ(flushed, std::nullopt);
      } else if (i == 3) {
        EXPECT_EQ(written, c.beforeFlush ? std::nullopt : c.firstFailure);
        EXPECT_NE(flushed, std::nullopt);
      }
      if (!flushed) sourcesGiven.push_back(i);
    }
    // Nothing flushed after the change: what went to the medium before it
    // was flushed may be lost, and the drive cannot tell which.
    EXPECT_EQ(sourcesGiven, (std::vector<int>{0, 1, 2}));

    // The next command writes onto the medium as it is now.
    drive->BeginCommand();
    std::optional<DosError> next = DeviceErrorOf([&] {
      ASSERT_TRUE(PutFile(*drive, {"NEXT.DAT"}, PatternBytes(20000, 7), Stamp));
      drive->Flush();
    });
    if (c.firstFailure == DosError::DiskMediaError) {
      EXPECT_EQ(next, DosError::DiskMediaError);
    } else {
      EXPECT_EQ(next, std::nullopt);
      ExpectClean(image);
      EXPECT_EQ(Mtype(image, "::NEXT.DAT"), PatternBytes(20000, 7));
    }
  }
}

TEST(ImageChangeTest, AFullHostDiskUnderASparseImageIsDiskFull) {
  ImageScratch scratch;
  std::string blank = Format(scratch, "blank.img");
  std::string small = scratch.Path("small");
  ASSERT_EQ(::mkdir(small.c_str(), 0700), 0);
  // A real full disk: a 64 KiB tmpfs in a mount namespace of the test's own,
  // seen by nothing else and gone with it.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    uid_t uid = ::getuid();
    gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(99);
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(99);
    if (::mount("korvane-test", small.c_str(), "tmpfs", 0, "size=64k") != 0) ::_exit(99);
    std::string image = small + "/sparse.img";
    if (RunTool("cp --sparse=always " + ShellQuote(blank) + " " + ShellQuote(image)).status != 0) ::_exit(98);
    std::unique_ptr<Drive> drive = MakeImageDrive(DriveMappingSpec{'A', image, {}});
    const std::vector<std::uint8_t> bytes = PatternBytes(400000, 5);
    const std::optional<DosError> failure = DeviceErrorOf([&] { PutFile(*drive, {"BIG.DAT"}, bytes, Stamp); });
    // The image is still sound, without the file that did not fit.
    if (!drive->ListEntry({}, "BIG.DAT") || !drive->ListEntry({}, "BIG.DAT")->empty()) ::_exit(96);
    ::_exit(failure ? ErrorNumber(*failure) : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 99) GTEST_SKIP() << "no user and mount namespace for a small tmpfs";
  EXPECT_EQ(WEXITSTATUS(status), ErrorNumber(DosError::DiskFull));
}
