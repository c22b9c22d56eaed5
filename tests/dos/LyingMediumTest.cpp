// Files written through the drives onto a medium that changes a byte of what
// it is given and reports success: the read-back from the medium sees the
// change where an ordinary read may not.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "drive/Sha256.h"
#include "fat/FatFormat.h"
#include "host/HostDrive.h"
#include "support/ImageFixture.h"
#include "support/LyingMedium.h"
#include "support/ImageMount.h"

namespace {

// Inside the file on both drives: a 1.44M image's data starts at 16896, and
// the file written first there starts with it.
constexpr std::uint64_t LieAt = 20000;
constexpr std::size_t FileBytes = 40000;
constexpr std::uint64_t ImageData = 16896;

std::string Text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string Changed(std::string bytes, std::size_t at) {
  bytes[at] = static_cast<char>(~bytes[at]);
  return bytes;
}

struct Mount {
  const char* what;
  std::vector<std::string> options;
  // The image's ordinary reads come from the kernel's cache, which holds the
  // bytes as written, not as stored.
  bool imageReadsCached;
};

const Mount Mounts[] = {
    {"direct_io, every read reaches the medium", {}, false},
    {"page cache", {"--cached"}, true},
    {"page cache, direct I/O refused", {"--cached", "--refuse-direct"}, true},
};

// For one kind of mount: the file through each drive, then what the
// medium stores, what an ordinary read gives and what the read-back finds.
void WriteAndReadBack(const Mount& mount, bool lying) {
  SCOPED_TRACE(std::string(mount.what) + (lying ? ", lying" : ", honest"));
  std::vector<std::string> options = mount.options;
  if (lying) options.insert(options.end(), {"--offset", std::to_string(LieAt)});
  LyingMedium medium(options);
  ASSERT_EQ(medium.Error(), "");
  const std::string bytes = Text(PatternBytes(FileBytes, 11));
  const std::string written = Sha256::HexOf(bytes);
  const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());

  {
    HostDrive host(medium.Mount(), {});
    ASSERT_TRUE(PutFile(host, {"DATA.BIN"}, data, DosTime{}));
    host.Flush();
    const std::string stored = Text(ReadHostFile(medium.Backing() + "/DATA.BIN"));
    EXPECT_EQ(stored, lying ? Changed(bytes, LieAt) : bytes);
    // A host file is opened afresh for reading, and FUSE drops its cached
    // pages at an open: the ordinary read sees what is stored.
    EXPECT_EQ(Text(*GetFile(host, {"DATA.BIN"})), stored);
    const ReadBackResult back = host.ReadBackFromMedium({"DATA.BIN"}, nullptr);
    ASSERT_EQ(back.outcome, ReadBackResult::Outcome::Read) << back.why;
    EXPECT_EQ(back.bytes, FileBytes);
    EXPECT_EQ(back.digest, Sha256::HexOf(stored));
    EXPECT_EQ(back.digest == written, !lying);
  }
  {
    const std::string image = medium.Mount() + "/disk.img";
    std::string why;
    ASSERT_TRUE(FormatImage(image, DisketteFormat::M1_44, "", why)) << why;
    std::unique_ptr<Drive> drive = MountImage(image);
    ASSERT_TRUE(PutFile(*drive, {"DATA.BIN"}, data, DosTime{}));
    drive->Flush();
    const std::string stored = Text(*Mtype(medium.Backing() + "/disk.img", "::/DATA.BIN"));
    EXPECT_EQ(stored, lying ? Changed(bytes, LieAt - ImageData) : bytes);
    // The image stays open: through the cache its reads give what was written.
    EXPECT_EQ(Text(*GetFile(*drive, {"DATA.BIN"})), mount.imageReadsCached ? bytes : stored);
    const ReadBackResult back = drive->ReadBackFromMedium({"DATA.BIN"}, nullptr);
    ASSERT_EQ(back.outcome, ReadBackResult::Outcome::Read) << back.why;
    EXPECT_EQ(back.digest, Sha256::HexOf(stored));
    EXPECT_EQ(back.digest == written, !lying);
  }
  // The host file, the blank image and the image's file.
  EXPECT_EQ(medium.Lies().size(), lying ? 3u : 0u);
}

TEST(LyingMedium, TheReadBackSeesWhatTheMediumStored) {
  SKIP_WITHOUT_LYING_MEDIUM();
  for (const Mount& mount : Mounts) {
    WriteAndReadBack(mount, true);
    WriteAndReadBack(mount, false);
  }
}

TEST(LyingMedium, TheNthWriteOfAChosenFileLies) {
  SKIP_WITHOUT_LYING_MEDIUM();
  LyingMedium medium({"--file", "*.LOG", "--write", "2", "--byte", "3"});
  ASSERT_EQ(medium.Error(), "");
  HostDrive host(medium.Mount(), {});
  for (const char* name : {"A.LOG", "B.TXT"}) {
    std::unique_ptr<FileWriter> log = host.CreateKept({name});
    ASSERT_TRUE(log);
    for (const char* line : {"first\n", "second\n", "third\n"})
      ASSERT_EQ(log->Write(reinterpret_cast<const std::uint8_t*>(line), std::strlen(line)),
                static_cast<long>(std::strlen(line)));
    ASSERT_TRUE(log->Commit(DosTime{}));
  }
  host.Flush();
  EXPECT_EQ(Text(ReadHostFile(medium.Backing() + "/A.LOG")), Changed("first\nsecond\nthird\n", 9));
  EXPECT_EQ(Text(ReadHostFile(medium.Backing() + "/B.TXT")), "first\nsecond\nthird\n");
  EXPECT_EQ(medium.Lies(), std::vector<std::string>{"/A.LOG 9"});
}

}  // namespace
