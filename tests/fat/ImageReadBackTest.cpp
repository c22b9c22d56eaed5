/*
 * Checks that reading a file back from a FAT image reports what the image holds, even where that
 * differs from what the drive was given. Typically an image is formatted or copied into a scratch
 * directory, files are written and flushed, and ReadBackFromMedium then gives an outcome, a size
 * and a digest to compare with one computed here. The read-back does not judge contents: a changed
 * byte still counts as read and shows in the digest. A broken cluster chain, a deleted file and a
 * stop by the caller are outcomes, while a missing image raises a device error.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "drive/DeviceError.h"
#include "drive/Sha256.h"
#include "fat/FatFormat.h"
#include "fat/ImageDrive.h"
#include "fat/ImageVolumes.h"
#include "fat/ImageWriteFault.h"
#include "support/ImageFixture.h"
#include "support/ImageMount.h"

namespace {

// A boot sector, two FATs of 9 sectors and 14 sectors of root directory come first: 33 * 512 =
// 16896.
constexpr std::uint64_t DataStart = 16896;  // of a 1.44M image: cluster 2

std::string Digest(const std::vector<std::uint8_t>& bytes) {
  // The view carries its length, so zero bytes in the data are hashed like the others and do not
  // end it.
  return Sha256::HexOf(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

class ImageReadBack : public ::testing::Test {
 protected:
  // A blank 1.44M image whose files are written through the fault, if any.
  std::unique_ptr<ImageDrive> Blank(std::shared_ptr<ImageWriteFault> fault = nullptr) {
    std::string why;
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return a drive.
    EXPECT_TRUE(FormatImage(path_, DisketteFormat::M1_44, "", why)) << why;
    ImageDrive::Settings settings;
    settings.path = path_;
    settings.volumes = std::make_shared<ImageVolumes>(std::move(fault));
    return std::make_unique<ImageDrive>(std::move(settings));
  }

  ImageScratch scratch_;
  // Declared after scratch_, whose directory it uses: members are initialised in the order of
  // their declaration.
  std::string path_ = scratch_.Dir() + "/disk.img";
};

TEST_F(ImageReadBack, AWriteTheFaultChangedDiffersAndTheFileWrittenOnTheNextDisketteAgrees) {
  // The first file of an empty diskette starts at cluster 2, so this image offset is byte 1000 of
  // FIRST.BIN, well within its 5000 bytes.
  auto fault = std::make_shared<ImageWriteFault>(DataStart + 1000);
  ImageDrive::Settings settings;
  settings.path = scratch_.Dir() + "/set##.img";
  settings.blankFormat = DisketteFormat::M1_44;
  settings.volumes = std::make_shared<ImageVolumes>(fault);
  ImageDrive drive(std::move(settings));
  const std::vector<std::uint8_t> bytes = PatternBytes(5000, 3);
  ASSERT_TRUE(PutFile(drive, {"FIRST.BIN"}, bytes, DosTime{}));
  drive.Flush();
  EXPECT_EQ(fault->Struck(), 1);
  const ReadBackResult changed = drive.ReadBackFromMedium({"FIRST.BIN"}, nullptr);
  ASSERT_EQ(changed.outcome, ReadBackResult::Outcome::Read) << changed.why;
  EXPECT_EQ(changed.bytes, bytes.size());
  EXPECT_NE(changed.digest, Digest(bytes));
  std::vector<std::uint8_t> stored = bytes;
  // The fault inverts the eight bits of that one byte, so 0x5A would be stored as 0xA5. The digest
  // has to match exactly this change and no other.
  stored[1000] = static_cast<std::uint8_t>(~stored[1000]);
  EXPECT_EQ(changed.digest, Digest(stored));
  EXPECT_EQ(*Mtype(scratch_.Dir() + "/set01.img", "::/FIRST.BIN"), stored);

  // Removed there and written again onto the next diskette, to the same
  // clusters of another image: the fault is spent.
  ASSERT_EQ(drive.Delete({"FIRST.BIN"}), FileResult::Done);
  drive.Flush();
  // The ## in the path stands for the diskette's number: the first file went to set01.img, the
  // next one goes to set02.img.
  drive.NextMedium();
  ASSERT_TRUE(PutFile(drive, {"FIRST.BIN"}, bytes, DosTime{}));
  drive.Flush();
  EXPECT_EQ(fault->Struck(), 1);
  EXPECT_EQ(drive.ReadBackFromMedium({"FIRST.BIN"}, nullptr).digest, Digest(bytes));
  EXPECT_EQ(*Mtype(scratch_.Dir() + "/set02.img", "::/FIRST.BIN"), bytes);
}

// A block device mapped as an image (a loop device over an image file),
// where the tests may make one.
class LoopDevice {
 public:
  explicit LoopDevice(const std::string& image) {
    const ToolResult made = RunTool("losetup -f --show " + ShellQuote(image) + " 2>&1");
    // Error text is merged into the output, so both the status and the prefix are checked before
    // the first line is taken as the device. Otherwise device_ stays empty, and the destructor
    // detaches nothing.
    if (made.status == 0 && made.output.rfind("/dev/loop", 0) == 0) device_ = made.output.substr(0, made.output.find('\n'));
  }
  ~LoopDevice() {
    if (!device_.empty()) RunTool("losetup -d " + ShellQuote(device_));
  }
  // A copy would detach the same device a second time.
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;
  const std::string& Device() const { return device_; }

 private:
  std::string device_;
};

TEST_F(ImageReadBack, ABlockDeviceReadsBackWhatWasWritten) {
  // The returned drive is dropped at once; the formatted file at path_ is what the loop device
  // maps.
  Blank();
  LoopDevice loop(path_);
  if (loop.Device().empty()) GTEST_SKIP() << "no loop device can be made here (losetup needs root and /dev/loop-control)";
  // Declared after loop, so the drive is destroyed before the device is detached.
  std::unique_ptr<Drive> drive = MountImage(loop.Device());
  const std::vector<std::uint8_t> bytes = PatternBytes(300001, 8);
  ASSERT_TRUE(PutFile(*drive, {"DEVICE.BIN"}, bytes, DosTime{}));
  drive->Flush();
  const ReadBackResult back = drive->ReadBackFromMedium({"DEVICE.BIN"}, nullptr);
  ASSERT_EQ(back.outcome, ReadBackResult::Outcome::Read) << back.why;
  EXPECT_EQ(back.bytes, bytes.size());
  EXPECT_EQ(back.digest, Digest(bytes));
}

TEST_F(ImageReadBack, AFileInScatteredClustersDigestsAsWritten) {
  std::unique_ptr<ImageDrive> drive = Blank();
  // One-cluster files, the rest of the disk filled, every other small file
  // deleted: a new file can only go into the holes.
  for (int i = 0; i < 40; ++i)
    ASSERT_TRUE(PutFile(*drive, {"S" + std::to_string(i) + ".BIN"}, PatternBytes(512, i), DosTime{}));
  // Taken after the small files are written, so FILL.BIN uses up exactly what they left.
  const std::uint64_t free = drive->Space().freeBytes;
  ASSERT_TRUE(PutFile(*drive, {"FILL.BIN"}, PatternBytes(free, 99), DosTime{}));
  for (int i = 0; i < 40; i += 2) ASSERT_EQ(drive->Delete({"S" + std::to_string(i) + ".BIN"}), FileResult::Done);
  // The 20 deleted files leave 20 holes of one cluster. These 10163 bytes need every one of them,
  // since 19 clusters hold only 9728.
  const std::vector<std::uint8_t> scattered = PatternBytes(20 * 512 - 77, 7);
  ASSERT_TRUE(PutFile(*drive, {"SCATTER.BIN"}, scattered, DosTime{}));
  drive->Flush();
  for (const auto& [name, bytes] : {std::pair{"SCATTER.BIN", scattered}, std::pair{"S1.BIN", PatternBytes(512, 1)},
                                    std::pair{"FILL.BIN", PatternBytes(free, 99)}}) {
    const ReadBackResult back = drive->ReadBackFromMedium({name}, nullptr);
    EXPECT_EQ(back.outcome, ReadBackResult::Outcome::Read) << name;
    EXPECT_EQ(back.digest, Digest(bytes)) << name;
  }
  EXPECT_EQ(drive->ReadBackFromMedium({"S0.BIN"}, nullptr).outcome, ReadBackResult::Outcome::Vanished);
}

TEST_F(ImageReadBack, AChainShorterThanItsFileIsUnreadableAndAStopIsAStop) {
  const std::string broken = scratch_.Dir() + "/broken.img";
  WriteHostFile(broken, ReadHostFile(std::string(KORVANE_FUZZ_CORPUS) + "/chain-ends-free-or-bad.img"));
  std::unique_ptr<Drive> drive = MountImage(broken, {"readonly"});
  const ReadBackResult bad = drive->ReadBackFromMedium({"BAD.DAT"}, nullptr);
  EXPECT_EQ(bad.outcome, ReadBackResult::Outcome::Unreadable);
  EXPECT_NE(bad.why, "");
  EXPECT_EQ(drive->ReadBackFromMedium({"HELLO.TXT"}, nullptr).digest, Digest(*GetFile(*drive, {"HELLO.TXT"})));

  std::unique_ptr<ImageDrive> blank = Blank();
  ASSERT_TRUE(PutFile(*blank, {"BIG.BIN"}, PatternBytes(600000, 4), DosTime{}));
  blank->Flush();
  int calls = 0;
  // Calls 1 and 2 return true and call 3 returns false; the count of 3 below shows that nothing is
  // asked again after the refusal.
  const ReadBackResult stopped = blank->ReadBackFromMedium({"BIG.BIN"}, [&](std::uint64_t) { return ++calls < 3; });
  EXPECT_EQ(stopped.outcome, ReadBackResult::Outcome::Stopped);
  EXPECT_EQ(calls, 3);
  EXPECT_LT(stopped.bytes, 600000u);
}

TEST_F(ImageReadBack, APartitionedImageReadsBackAsItReads) {
  const std::string image = scratch_.Dir() + "/partitioned.img";
  WriteHostFile(image, ReadHostFile(std::string(KORVANE_FUZZ_CORPUS) + "/partitioned.img"));
  std::unique_ptr<Drive> drive = MountImage(image, {"readonly"});
  int files = 0;
  const std::optional<std::vector<DirRecord>> root = drive->ListDirectory({});
  ASSERT_TRUE(root);
  for (const DirRecord& record : *root) {
    // Volume labels (8) and directories (16) have no file contents to read back.
    if (record.attribute & (8 | 16)) continue;
    ++files;
    const ReadBackResult back = drive->ReadBackFromMedium({record.name}, nullptr);
    EXPECT_EQ(back.outcome, ReadBackResult::Outcome::Read) << record.name;
    EXPECT_EQ(back.digest, Digest(*GetFile(*drive, {record.name}))) << record.name;
  }
  // Without this a root that lists no files would pass with nothing compared.
  EXPECT_GT(files, 0);
}

TEST_F(ImageReadBack, AMissingImageIsADeviceError) {
  std::unique_ptr<Drive> drive = MountImage(scratch_.Dir() + "/none.img");
  // The error has to come from the read-back: the mounting stands outside DeviceErrorOf.
  EXPECT_EQ(DeviceErrorOf([&] { drive->ReadBackFromMedium({"A.BIN"}, nullptr); }), DosError::DiskNotReady);
}

}  // namespace
