/*
 * Checks that formatting creates a blank diskette image agreeing with independent tools: each size
 * is made twice, once by FormatImage and once by mformat, and the boot fields minfo reports for
 * both are compared. The same image then goes through the file system check and is mounted as a
 * Drive, whose figures are held against a table. Further tests cover a missing label, a path
 * already taken, what is left in the folder when removals fail, and the spelling of format names.
 */
#include <sys/syscall.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "fat/FatFormat.h"
#include "support/ImageFixture.h"
#include "support/RefusedCalls.h"
#include "support/ImageMount.h"

namespace {

// The BPB lines of minfo that describe a format.
std::map<std::string, std::string> BootFields(const std::string& image) {
  std::map<std::string, std::string> fields;
  std::istringstream lines(RunTool("minfo -i " + ShellQuote(image) + " ::").output);
  std::string line;
  for (const char* key : {"sector size", "cluster size", "reserved (boot) sectors", "fats",
                          "max available root directory slots", "small size", "media descriptor byte",
                          "sectors per fat", "sectors per track", "heads", "dos4", "disk type"}) {
    // Seeding the keys does two jobs: the count test below drops lines about anything else, and a
    // field that only one image lacks shows up as a difference.
    fields[key] = "(missing)";
  }
  while (std::getline(lines, line)) {
    std::size_t colon = line.find(':');
    std::size_t equals = line.find('=');
    // Takes whichever separator comes first. npos is the largest size_t, so an absent one loses to
    // one that is present, and the result is npos only when the line has neither.
    std::size_t cut = std::min(colon, equals);
    if (cut == std::string::npos) continue;
    std::string key = line.substr(0, cut);
    if (fields.count(key)) fields[key] = line.substr(cut + 1);
  }
  return fields;
}

struct FormatCase {
  const char* name;
  const char* mformatSize;  // mformat -f
  std::uint64_t bytes;
  std::uint16_t clusters;
  std::uint16_t sectorsPerCluster;
  std::uint8_t media;
};

// Clusters follow from the size: 360K is 368640 / 512 = 720 sectors, less 1 boot, 4 FAT and 7 root
// sectors, which leaves 708, or 354 clusters of 2.
const FormatCase Formats[] = {
    {"360K", "360", 368640, 354, 2, 0xFD},     {"720K", "720", 737280, 713, 2, 0xF9},
    {"1.2M", "1200", 1228800, 2371, 1, 0xF9},  {"1.44M", "1440", 1474560, 2847, 1, 0xF0},
    {"2.88M", "2880", 2949120, 2863, 2, 0xF0},
};

}  // namespace

TEST(FatFormatTest, BlankImagesMatchTheStandardFormats) {
  for (const FormatCase& f : Formats) {
    SCOPED_TRACE(f.name);
    ImageScratch scratch;
    std::string ours = scratch.Path("ours.img"), theirs = scratch.Path("theirs.img");
    std::string error;
    std::optional<DisketteFormat> format = ParseDisketteFormat(f.name);
    ASSERT_TRUE(format);
    ASSERT_TRUE(FormatImage(ours, *format, "BACKUP 1", error)) << error;
    EXPECT_EQ(ReadHostFile(ours).size(), f.bytes);

    ToolResult fsck = CheckImage(ours);
    EXPECT_EQ(fsck.status, 0) << fsck.output;
    EXPECT_EQ(RunTool("mlabel -s -i " + ShellQuote(ours) + " ::").output, " Volume label is BACKUP 1   \n");

    ASSERT_EQ(RunTool("mformat -i " + ShellQuote(theirs) + " -C -f " + f.mformatSize + " ::").status, 0);
    std::map<std::string, std::string> a = BootFields(ours), b = BootFields(theirs);
    EXPECT_EQ(a, b);

    std::unique_ptr<Drive> drive = MountImage(ours);
    ClusterFigures figures = drive->Figures();
    EXPECT_EQ(figures.totalClusters, f.clusters);
    EXPECT_EQ(figures.freeClusters, f.clusters);
    EXPECT_EQ(figures.sectorsPerCluster, f.sectorsPerCluster);
    EXPECT_EQ(figures.bytesPerSector, 512);
    EXPECT_EQ(drive->MediaByte(), f.media);
    // The label comes back padded with spaces to the 11 bytes of its directory field.
    EXPECT_EQ(drive->VolumeLabel(), "BACKUP 1   ");
  }
}

TEST(FatFormatTest, WithoutLabelTheDiskHasNoneAndExistingFilesAreKept) {
  ImageScratch scratch;
  std::string path = scratch.Path("blank.img");
  std::string error;
  ASSERT_TRUE(FormatImage(path, DisketteFormat::K720, "", error)) << error;
  EXPECT_EQ(MountImage(path)->VolumeLabel(), std::nullopt);
  EXPECT_EQ(Mdir(path).size(), 0u);

  WriteHostFile(path, {1, 2, 3});
  // Another size is asked for, so an overwrite would show in the content read back next.
  EXPECT_FALSE(FormatImage(path, DisketteFormat::M1_44, "", error));
  EXPECT_EQ(ReadHostFile(path), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(FatFormatTest, AnImageBeingMadeHasNoNameUntilItIsWhole) {
  // With every removal refused, as when the process is killed before it
  // tidies up, nothing but the finished image is left in its folder.
  ImageScratch scratch;
  const std::string path = scratch.Path("disk02.img");
  // Both calls are refused because a removal may go through either one. The lambda turns success
  // into 0.
  const int result = WithCallsRefused({{SYS_unlink, EPERM}, {SYS_unlinkat, EPERM}}, [&] {
    std::string error;
    return FormatImage(path, DisketteFormat::K360, "BACKUP", error) ? 0 : 1;
  });
  ASSERT_EQ(result, 0);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(scratch.Path(""))) {
    names.push_back(entry.path().filename().string());
  }
  // A temporary file left behind would appear here as a second name.
  EXPECT_EQ(names, std::vector<std::string>{"disk02.img"});
  EXPECT_EQ(MountImage(path)->VolumeLabel(), std::optional<std::string>("BACKUP     "));
}

TEST(FatFormatTest, FormatNamesParse) {
  EXPECT_EQ(ParseDisketteFormat("1.44m"), DisketteFormat::M1_44);
  EXPECT_EQ(ParseDisketteFormat("360K"), DisketteFormat::K360);
  // Letter case is free, but the unit letter is required.
  EXPECT_EQ(ParseDisketteFormat("1.44"), std::nullopt);
  EXPECT_EQ(ParseDisketteFormat(""), std::nullopt);
}
