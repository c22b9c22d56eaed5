/*
 * Checks how a Drive reads FAT images that mkfs.fat, mformat and mcopy made, with the answers of
 * mdir, mtype, fsck.fat and minfo as the measure. The main test writes its host files once, copies
 * them onto a new image for each entry of PeerImages, mounts the image after that, and compares
 * figures, listings, times and contents. The other two tests patch image bytes themselves, to
 * change the volume label and to put a FAT volume inside a partition. Where an image is rewritten
 * under a mounted Drive, NextMedium comes before the next question to it.
 */
#include <cctype>
#include <cstdio>

#include <gtest/gtest.h>

#include "fat/FatFormat.h"
#include "support/ImageFixture.h"
#include "support/ImageMount.h"

namespace {

std::string DateText(const DosTime& t) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.year, t.month, t.day);
  return text;
}

std::string TimeText(const DosTime& t) {
  // Five characters and the null, as in 09:07. Seconds are left out, so times are compared to the
  // minute.
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", t.hour, t.minute);
  return text;
}

// The number written just before the text (" data clusters" in "2847 data clusters").
long NumberBefore(const std::string& text, const std::string& after) {
  // Only the first place where the text stands counts; -1 means it is missing or has no digit
  // right before it.
  std::size_t end = text.find(after);
  if (end == std::string::npos) return -1;
  std::size_t start = end;
  while (start > 0 && std::isdigit(static_cast<unsigned char>(text[start - 1]))) --start;
  return start == end ? -1 : std::stol(text.substr(start, end - start));
}

// Every ordinary entry of the directory as the drive lists it equals mdir's
// line for it, and the files read back as the host files they came from.
void ExpectSameListing(Drive& drive, const std::string& image, const DosPath& directory,
                       const std::string& mdirPath) {
  std::optional<std::vector<DirRecord>> ours = drive.ListDirectory(directory);
  ASSERT_TRUE(ours);
  std::vector<MdirEntry> theirs = Mdir(image, mdirPath);
  std::vector<DirRecord> shown;
  // Bit 0x08 is set in the volume label and, as part of 0x0F, in long-name entries, so one test
  // drops both.
  for (const DirRecord& r : *ours)
    if (!(r.attribute & 0x08) && r.name != "." && r.name != "..") shown.push_back(r);
  ASSERT_EQ(shown.size(), theirs.size()) << mdirPath;
  // Compared index by index, so the drive has to list the entries in the same order as mdir.
  for (std::size_t i = 0; i < shown.size(); ++i) {
    SCOPED_TRACE(theirs[i].name);
    EXPECT_EQ(shown[i].name, theirs[i].name);
    EXPECT_EQ(static_cast<bool>(shown[i].attribute & 0x10), theirs[i].directory);
    EXPECT_EQ(shown[i].size, theirs[i].size);
    EXPECT_EQ(DateText(shown[i].time), theirs[i].date);
    EXPECT_EQ(TimeText(shown[i].time), theirs[i].time);
    if (!theirs[i].directory) {
      DosPath file = directory;
      file.push_back(shown[i].name);
      EXPECT_EQ(GetFile(drive, file), Mtype(image, mdirPath + "/" + shown[i].name));
    }
  }
}

struct PeerImage {
  const char* name;
  const char* command;  // makes IMG
};

// The sizes given to mkfs.fat count blocks of 1024 bytes, so 32768 is the 32 MiB volume. IMG has
// to occur in each command, since the test replaces it by the quoted path.
const PeerImage PeerImages[] = {
    {"mkfs 360K", "mkfs.fat -C IMG 360"},      {"mkfs 720K", "mkfs.fat -C IMG 720"},
    {"mkfs 1.2M", "mkfs.fat -C IMG 1200"},     {"mkfs 1.44M", "mkfs.fat -C IMG 1440"},
    {"mkfs 2.88M", "mkfs.fat -C IMG 2880"},    {"mformat 360K", "mformat -C -f 360 -i IMG ::"},
    {"mformat 720K", "mformat -C -f 720 -i IMG ::"}, {"mformat 1.2M", "mformat -C -f 1200 -i IMG ::"},
    {"mformat 1.44M", "mformat -C -f 1440 -i IMG ::"}, {"mformat 2.88M", "mformat -C -f 2880 -i IMG ::"},
    {"mkfs FAT16 32M", "mkfs.fat -C -F 16 IMG 32768"},
};

}  // namespace

TEST(FatReadTest, PeerImagesShowTheirFiguresFilesAndTimes) {
  ImageScratch host;
  WriteHostFile(host.Path("empty.txt"), {});
  WriteHostFile(host.Path("small.dat"), PatternBytes(700, 1));
  WriteHostFile(host.Path("big.bin"), PatternBytes(23000, 2));
  WriteHostFile(host.Path("A Long File Name.text"), PatternBytes(3000, 3));
  WriteHostFile(host.Path("inner.txt"), PatternBytes(1500, 4));
  // mcopy -m below carries these times onto the image.
  ASSERT_EQ(RunTool("touch -d '1989-03-05 09:07:30' " + ShellQuote(host.Path("small.dat")) + " && touch -d "
                    "'2005-12-31 23:59:58' " + ShellQuote(host.Path("big.bin")))
                .status,
            0);
  for (const PeerImage& p : PeerImages) {
    SCOPED_TRACE(p.name);
    ImageScratch scratch;
    std::string image = scratch.Path("peer.img"), q = ShellQuote(image);
    std::string make = p.command;
    make.replace(make.find("IMG"), 3, q);
    ASSERT_EQ(RunTool(make).status, 0) << make;
    // The shell joins the quoted directory, the bare slash and the name after it into one word,
    // even for the quoted long name.
    std::string h = ShellQuote(host.Dir()) + "/";
    ToolResult copy = RunTool("mcopy -m -i " + q + " " + h + "empty.txt " + h + "small.dat " + h + "big.bin " + h +
                              "'A Long File Name.text' :: && mmd -i " + q + " ::SUB && mcopy -m -i " + q + " " + h +
                              "inner.txt ::SUB");
    ASSERT_EQ(copy.status, 0) << copy.output;

    std::unique_ptr<Drive> drive = MountImage(image);
    // -n keeps fsck.fat from changing the image, and -v makes it print the figures picked out
    // below.
    ToolResult fsck = RunTool("fsck.fat -n -v " + q);
    ASSERT_EQ(fsck.status, 0) << fsck.output;
    long clusters = NumberBefore(fsck.output, " data clusters");
    long clusterBytes = NumberBefore(fsck.output, " bytes per cluster");
    long sectorBytes = NumberBefore(fsck.output, " bytes per logical sector");
    // fsck.fat prints used and total together, so the total is part of the text searched for:
    // 12/2847 clusters gives 12.
    long used = NumberBefore(fsck.output, "/" + std::to_string(clusters) + " clusters");
    ClusterFigures f = drive->Figures();
    EXPECT_EQ(f.totalClusters, clusters);
    EXPECT_EQ(f.bytesPerSector, sectorBytes);
    EXPECT_EQ(static_cast<long>(f.sectorsPerCluster) * f.bytesPerSector, clusterBytes);
    EXPECT_EQ(f.freeClusters, clusters - used);
    // sed cuts minfo's line down to the value, and base 16 lets stol take it with a 0x prefix.
    long media = std::stol(RunTool("minfo -i " + q + " :: | sed -n 's/^media descriptor byte: //p'").output, nullptr, 16);
    EXPECT_EQ(drive->MediaByte(), media);

    ExpectSameListing(*drive, image, {}, "::");
    ExpectSameListing(*drive, image, {"SUB"}, "::/SUB");
    // The long name's own entries are never shown: only its short alias is.
    std::optional<std::vector<DirRecord>> root = drive->ListDirectory({});
    for (const DirRecord& r : *root) EXPECT_NE(r.attribute & 0x3F, 0x0F) << r.name;
    // The alias drops the blanks, keeps six letters before ~1 and cuts the extension to three.
    EXPECT_TRUE(GetFile(*drive, {"ALONGF~1.TEX"}));
    std::optional<std::vector<DirRecord>> sub = drive->ListDirectory({"SUB"});
    ASSERT_GE(sub->size(), 2u);
    EXPECT_EQ((*sub)[0].name, ".");
    EXPECT_EQ((*sub)[1].name, "..");
    EXPECT_EQ(drive->ListDirectory({"BIG.BIN"}), std::nullopt);
    EXPECT_EQ(drive->OpenRead({"SUB"}), nullptr);
    EXPECT_EQ(drive->OpenRead({"NONE.TXT"}), nullptr);
  }
}

TEST(FatReadTest, LabelComesFromTheRootEntryFirstThenTheBootSector) {
  ImageScratch scratch;
  std::string image = scratch.Path("label.img"), q = ShellQuote(image);
  ASSERT_EQ(RunTool("mkfs.fat -C -n BOOTLBL " + q + " 1440").status, 0);
  std::unique_ptr<Drive> drive = MountImage(image);
  // Labels come back as the eleven bytes of the name field, here seven letters and four blanks.
  EXPECT_EQ(drive->VolumeLabel(), "BOOTLBL    ");
  // mkfs wrote the label to both places; give the root entry another name.
  std::vector<std::uint8_t> bytes = ReadHostFile(image);
  // The root follows one boot sector and two FATs of nine sectors: 1 + 2 * 9 = 19.
  std::size_t root = 19 * 512;
  // Makes sure the first root slot is the volume label before its name is overwritten.
  ASSERT_EQ(bytes[root + 11], 0x08);
  std::copy_n("ROOTLBL    ", 11, bytes.begin() + static_cast<long>(root));
  WriteHostFile(image, bytes);
  drive->NextMedium();
  EXPECT_EQ(drive->VolumeLabel(), "ROOTLBL    ");
  // Label only in the boot sector: the root entry deleted.
  bytes[root] = 0xE5;
  WriteHostFile(image, bytes);
  drive->NextMedium();
  EXPECT_EQ(drive->VolumeLabel(), "BOOTLBL    ");
  // Neither: mkfs without -n writes NO NAME to the boot sector.
  ASSERT_EQ(RunTool("rm " + q + " && mkfs.fat -C " + q + " 1440").status, 0);
  EXPECT_EQ(MountImage(image)->VolumeLabel(), std::nullopt);
}

TEST(FatReadTest, PartitionedHardDiskImageUsesItsFatPartition) {
  ImageScratch scratch;
  std::string image = scratch.Path("disk.img"), q = ShellQuote(image);
  // A 16 MiB disk whose one FAT16 partition starts at sector 2048.
  std::vector<std::uint8_t> disk(16 << 20, 0);
  // The first partition entry lies at byte 446. Type 0x06 is FAT16; the start sector is stored low
  // byte first from byte 8 and the length from byte 12, so 8 in byte 9 means 8 * 256 = 2048, and
  // 112 in byte 13 means 28672 sectors.
  std::uint8_t* entry = disk.data() + 446;
  entry[4] = 0x06;
  entry[9] = 2048 >> 8;
  entry[13] = 28672 >> 8;
  disk[510] = 0x55;
  disk[511] = 0xAA;
  WriteHostFile(image, disk);
  // 14336 blocks of 1024 bytes are the entry's 28672 sectors, and sector 2048 is the byte offset
  // 1M that mcopy gets below.
  ASSERT_EQ(RunTool("mkfs.fat -F 16 --offset 2048 " + q + " 14336").status, 0);
  ASSERT_EQ(RunTool("mcopy -i " + q + "@@1M /etc/hostname ::HOST.TXT").status, 0);
  std::unique_ptr<Drive> drive = MountImage(image);
  EXPECT_EQ(drive->MediaByte(), 0xF8);
  EXPECT_EQ(GetFile(*drive, {"HOST.TXT"}), ReadHostFile("/etc/hostname"));
}
