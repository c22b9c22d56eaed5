// An image file changed, truncated or replaced by another program while a
// drive has it open, and a full host disk under a sparse image.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <utility>

#include <gtest/gtest.h>

#include "fat/FatFormat.h"
#include "fat/ImageDrive.h"
#include "fat/ImageVolumes.h"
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

// A transfer's file is one run of steps, which look at the image once: a
// change made between two files is seen by the next one's steps, on each
// letter of an image that two share, and a letter that may not write still
// may not when the other one looked for both.
TEST(ImageChangeTest, StepsLookOnceAndTheNextStepsSeeAChangeMadeBetweenThem) {
  struct Case {
    const char* name;
    const char* command;  // IMG the image, OTHER another image, FILE a host file
    bool replaced;        // the image in place is another one now
  };
  const Case cases[] = {
      {"mcopy onto the image", "mcopy -i IMG FILE ::OUT.BIN", false},
      {"another image renamed over it", "mcopy -i OTHER FILE ::OUT.BIN && mv OTHER IMG", true},
  };
  const std::vector<std::uint8_t> outside = PatternBytes(40000, 9);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageScratch scratch;
    const std::string image = Format(scratch, "one.img"), other = Format(scratch, "other.img", "OTHER");
    std::string command = c.command;
    for (const auto& [word, path] : {std::pair<std::string, std::string>{"IMG", image},
                                     {"OTHER", other},
                                     {"FILE", HostFile(scratch, "out.bin", outside)}})
      for (std::size_t at; (at = command.find(word)) != std::string::npos;) command.replace(at, word.size(), ShellQuote(path));
    // Two letters on one image share its volume, as the drive table mounts them.
    const auto volumes = std::make_shared<ImageVolumes>();
    const std::unique_ptr<Drive> first = MakeImageDrive(DriveMappingSpec{'A', image, {}}, volumes);
    const std::unique_ptr<Drive> second = MakeImageDrive(DriveMappingSpec{'B', image, {"readonly"}}, volumes);
    Drive& a = *first;
    Drive& b = *second;
    const auto steps = [&](const std::function<void()>& work) {
      a.BeginSteps();
      b.BeginSteps();
      work();
      b.EndSteps();
      a.EndSteps();
    };
    steps([&] {
      ASSERT_TRUE(PutFile(a, {"OURS.DAT"}, PatternBytes(30000, 1), Stamp));
      EXPECT_EQ(GetFile(b, {"OURS.DAT"}), PatternBytes(30000, 1));
      EXPECT_EQ(DeviceErrorOf([&] { b.Create({"NEW.TXT"}); }), DosError::WriteLocked);
      a.Flush();
    });
    ASSERT_EQ(RunTool(command).status, 0);
    steps([&] {
      EXPECT_EQ(GetFile(b, {"OUT.BIN"}), outside);
      EXPECT_EQ(GetFile(a, {"OUT.BIN"}), outside);
      EXPECT_EQ(GetFile(a, {"OURS.DAT"}).has_value(), !c.replaced);
      ASSERT_TRUE(PutFile(a, {"NEXT.DAT"}, PatternBytes(20000, 7), Stamp));
      a.Flush();
    });
    ExpectClean(image);
    EXPECT_EQ(Mtype(image, "::OUT.BIN"), outside);
    EXPECT_EQ(Mtype(image, "::NEXT.DAT"), PatternBytes(20000, 7));
  }
}

// Small files read one after the other are served by reads ahead of them:
// each file still reads as its own bytes after our write reuses clusters
// read ahead, and after another program rewrites a file's clusters in place.
TEST(ImageChangeTest, FilesReadAheadReadAsWrittenAfterOurWritesAndAnotherProgramsOnes) {
  ImageScratch scratch;
  const std::string image = Format(scratch, "one.img");
  const auto name = [](int i) { return "F" + std::to_string(i) + ".DAT"; };
  const auto bytes = [](int i) { return PatternBytes(1000 + static_cast<std::size_t>(i) * 300, static_cast<unsigned>(i)); };
  {
    std::unique_ptr<Drive> drive = MountImage(image);
    for (int i = 0; i < 24; ++i) ASSERT_TRUE(PutFile(*drive, {name(i)}, bytes(i), Stamp));
    ASSERT_EQ(drive->Delete({name(6)}), FileResult::Done);
    drive->Flush();
  }
  // A fresh mount allocates from the first free cluster: F6's, read ahead of F5.
  std::unique_ptr<Drive> drive = MountImage(image);
  for (int i = 3; i < 6; ++i) ASSERT_EQ(GetFile(*drive, {name(i)}), bytes(i)) << i;
  const std::vector<std::uint8_t> ours = PatternBytes(2500, 77), theirs = PatternBytes(bytes(9).size(), 88);
  ASSERT_TRUE(PutFile(*drive, {"OURS.DAT"}, ours, Stamp));
  EXPECT_EQ(GetFile(*drive, {"OURS.DAT"}), ours);
  drive->Flush();
  // F9's bytes rewritten where they lie, read ahead of F8 first.
  EXPECT_EQ(GetFile(*drive, {name(8)}), bytes(8));
  std::vector<std::uint8_t> whole = ReadHostFile(image);
  const std::vector<std::uint8_t> f9 = bytes(9);
  const auto at = std::search(whole.begin(), whole.end(), f9.begin(), f9.end());
  ASSERT_NE(at, whole.end());
  {
    const int fd = ::open(image.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::pwrite(fd, theirs.data(), theirs.size(), at - whole.begin()), static_cast<ssize_t>(theirs.size()));
    ::close(fd);
  }
  EXPECT_EQ(GetFile(*drive, {name(9)}), theirs);
  for (int i = 10; i < 24; ++i) EXPECT_EQ(GetFile(*drive, {name(i)}), bytes(i)) << i;
  ExpectClean(image);
}

// Steps hold the looks of reads, never a commit's: an empty file another
// program adds while ours is written leaves the table as it was, and the
// commit still finds the change and keeps that file's entry whole.
TEST(ImageChangeTest, ACommitInStepsSeesAChangeThatLeftTheTableAsItWas) {
  ImageScratch scratch;
  const std::string image = Format(scratch, "one.img");
  std::unique_ptr<Drive> drive = MountImage(image);
  ASSERT_TRUE(PutFile(*drive, {"FIRST.DAT"}, PatternBytes(3000, 1), Stamp));
  drive->Flush();
  const std::vector<std::uint8_t> ours = PatternBytes(5000, 3);
  drive->BeginSteps();
  EXPECT_EQ(GetFile(*drive, {"FIRST.DAT"}), PatternBytes(3000, 1));
  {
    std::unique_ptr<FileWriter> writer = drive->Create({"OURS.DAT"});
    ASSERT_TRUE(writer);
    ASSERT_EQ(writer->Write(ours.data(), ours.size()), static_cast<long>(ours.size()));
    ASSERT_EQ(RunTool("mcopy -i " + ShellQuote(image) + " " + ShellQuote(HostFile(scratch, "empty", {})) + " ::EMPTY.TXT")
                  .status,
              0);
    EXPECT_EQ(DeviceErrorOf([&] { writer->Commit(Stamp); }), DosError::DeviceIoError);
  }
  drive->EndSteps();
  ASSERT_TRUE(PutFile(*drive, {"OURS.DAT"}, ours, Stamp));
  drive->Flush();
  ExpectClean(image);
  EXPECT_EQ(Mtype(image, "::EMPTY.TXT"), std::vector<std::uint8_t>{});
  EXPECT_EQ(Mtype(image, "::OURS.DAT"), ours);
}
