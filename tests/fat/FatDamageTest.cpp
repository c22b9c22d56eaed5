/*
 * Breaks a small sound floppy image in known ways and checks what the drive still reads and what
 * it refuses. SoundImage builds the image, a DamageCase changes its bytes in memory, and Damaged
 * writes them to a scratch file to be mounted. A bad boot sector must make every tried operation
 * fail, while a damaged tree may be read but not written, which the tests prove by comparing the
 * file byte for byte. Chains that no entry owns are the exception: while they run into nothing
 * else, writing goes on. The offsets used here fit only the 1.44 MB layout that SoundImage
 * produces.
 */
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "fat/FatFormat.h"
#include "fat/FatTable.h"
#include "support/ImageFixture.h"
#include "support/ImageMount.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
const DosTime Stamp{1995, 6, 7, 8, 9, 10};
// One boot sector and two FAT copies of nine sectors come before the root: 1 + 2 * 9 = 19.
constexpr std::size_t Root = 19 * 512;
// The root's 224 entries of 32 bytes fill 14 sectors, so cluster 2 starts at sector 19 + 14 = 33.
constexpr std::size_t Data = 33 * 512;

// Little-endian, as FAT stores its numbers; bits above the sixteenth are dropped.
void Put16(Bytes& b, std::size_t at, unsigned v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
unsigned Get16(const Bytes& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }

// The sound image every case breaks: FILE1.DAT, FILE2.DAT and SUB in the
// root, SUB holding INNER and IN.TXT.
Bytes SoundImage() {
  ImageScratch scratch;
  std::string path = scratch.Path("sound.img"), error;
  EXPECT_TRUE(FormatImage(path, DisketteFormat::M1_44, "", error));
  std::unique_ptr<Drive> drive = MountImage(path);
  // The order of creation fixes the slots the cases use: FILE1.DAT, FILE2.DAT and SUB are root
  // entries 0, 1 and 2, and INNER is entry 2 of SUB, after "." and "..". FILE1.DAT fills three
  // clusters, FILE2.DAT two.
  EXPECT_TRUE(PutFile(*drive, {"FILE1.DAT"}, PatternBytes(1500, 1), Stamp));
  EXPECT_TRUE(PutFile(*drive, {"FILE2.DAT"}, PatternBytes(1000, 2), Stamp));
  EXPECT_EQ(drive->MakeDirectory({"SUB"}), FileResult::Done);
  EXPECT_EQ(drive->MakeDirectory({"SUB", "INNER"}), FileResult::Done);
  EXPECT_TRUE(PutFile(*drive, {"SUB", "IN.TXT"}, PatternBytes(10, 3), Stamp));
  return ReadHostFile(path);
}

// The start cluster is at byte 26 of a directory entry; the size, which some cases overwrite, is
// at byte 28.
unsigned FirstCluster(const Bytes& b, std::size_t entry) { return Get16(b, entry + 26); }
std::size_t RootSlot(int i) { return Root + static_cast<std::size_t>(i) * 32; }
// Clusters count from 2. If SUB starts at cluster 7, its entry 2 lies at Data + 5 * 512 + 2 * 32.
// The image must still have its sound root entry for SUB when this is called.
std::size_t SubSlot(const Bytes& b, int i) {
  return Data + (FirstCluster(b, RootSlot(2)) - 2) * 512 + static_cast<std::size_t>(i) * 32;
}

// Sets one FAT12 entry in both copies.
void SetFat(Bytes& b, unsigned cluster, unsigned value) {
  // FAT12 packs two entries into three bytes, so FatTable does the packing. It is loaded from the
  // first copy, which starts after the boot sector.
  FatTable fat(12, 2847, 512, Bytes(b.begin() + 512, b.begin() + 512 + 9 * 512));
  fat.Set(cluster, value);
  // Both copies get the same table, so a case tests the broken chain and not a difference between
  // copies.
  std::copy(fat.Bytes().begin(), fat.Bytes().end(), b.begin() + 512);
  std::copy(fat.Bytes().begin(), fat.Bytes().end(), b.begin() + 512 + 9 * 512);
}

struct DamageCase {
  const char* name;
  std::function<void(Bytes&)> damage;
  std::uint16_t clusters = 2847;  // as the damaged boot sector counts them
  bool namesKept = true;          // FILE1.DAT and FILE2.DAT are still found
};

// Clusters the sound image leaves free.
constexpr unsigned FreeA = 2000, FreeB = 2001, FreeC = 2002;

// A copy of the image broken as the case says, written to the scratch directory.
std::string Damaged(const ImageScratch& scratch, const Bytes& sound, const DamageCase& c, Bytes& bytes) {
  std::string path = scratch.Path("bad.img");
  bytes = sound;
  // The caller gets the damaged bytes as well, to compare with the file after the drive has tried
  // to write.
  c.damage(bytes);
  WriteHostFile(path, bytes);
  return path;
}

// Reads everything reachable, as a tree walk and a copy would; must neither
// crash nor hang, whatever it finds.
void ReadEverything(Drive& drive, const DosPath& directory, int depth) {
  std::optional<std::vector<DirRecord>> records = drive.ListDirectory(directory);
  // The depth limit ends the walk when a damaged directory leads back to one above it, as in the
  // "directory cycle" case.
  if (!records || depth > 12) return;
  for (const DirRecord& r : *records) {
    // "." and ".." would lead back to the same directory or its parent, and 0x08 marks a volume
    // label, which has no content.
    if (r.name == "." || r.name == ".." || (r.attribute & 0x08)) continue;
    DosPath path = directory;
    path.push_back(r.name);
    if (r.attribute & 0x10)
      ReadEverything(drive, path, depth + 1);
    else
      GetFile(drive, path);
  }
}

}  // namespace

TEST(FatDamageTest, ABootSectorThatDescribesNoVolumeIsUnrecognisedMedia) {
  // The numbers are byte offsets into the boot sector, where the fields named by the cases lie. In
  // "FAT too small" one sector of 512 bytes holds 341 entries of 12 bits, far short of the more
  // than 2800 clusters; in "more sectors than the file" 60000 is set against the 2880 sectors
  // there are.
  const DamageCase cases[] = {
      {"truncated volume", [](Bytes& b) { b.resize(1000000); }},
      {"shorter than a sector", [](Bytes& b) { b.resize(300); }},
      {"bytes per sector 0", [](Bytes& b) { Put16(b, 11, 0); }},
      {"bytes per sector 500", [](Bytes& b) { Put16(b, 11, 500); }},
      {"sectors per cluster 0", [](Bytes& b) { b[13] = 0; }},
      {"sectors per cluster 3", [](Bytes& b) { b[13] = 3; }},
      {"no reserved sector", [](Bytes& b) { Put16(b, 14, 0); }},
      {"no FAT", [](Bytes& b) { b[16] = 0; }},
      {"no root entries", [](Bytes& b) { Put16(b, 17, 0); }},
      {"no sectors per FAT", [](Bytes& b) { Put16(b, 22, 0); }},
      {"no total sectors", [](Bytes& b) { Put16(b, 19, 0); }},
      {"more sectors than the file", [](Bytes& b) { Put16(b, 19, 60000); }},
      {"FAT too small", [](Bytes& b) { Put16(b, 22, 1); }},
      {"media byte 0", [](Bytes& b) { b[21] = 0; }},
  };
  Bytes sound = SoundImage();
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    ImageScratch scratch;
    Bytes bytes;
    std::string path = Damaged(scratch, sound, c, bytes);
    // Mounting still gives a drive; the error comes with the first use, so listing, figures and
    // creating are each tried.
    std::unique_ptr<Drive> drive = MountImage(path);
    EXPECT_EQ(DeviceErrorOf([&] { drive->ListDirectory({}); }), DosError::DiskMediaError);
    EXPECT_EQ(DeviceErrorOf([&] { drive->Figures(); }), DosError::DiskMediaError);
    EXPECT_EQ(DeviceErrorOf([&] { drive->Create({"NEW.TXT"}); }), DosError::DiskMediaError);
    EXPECT_EQ(ReadHostFile(path), bytes);
  }
}

TEST(FatDamageTest, ADamagedTreeIsReadWhereItCanBeAndNeverWritten) {
  // Cases that add 1 or 2 to a first cluster count on the sound image storing each file in
  // consecutive clusters. The valid clusters are 2 to 2848, so 0xFF0 and 0xFF3 point outside the
  // volume, while 0xFFF ends a chain.
  const DamageCase cases[] = {
      {"chain loops", [](Bytes& b) { SetFat(b, FirstCluster(b, RootSlot(0)) + 2, FirstCluster(b, RootSlot(0))); }},
      {"chain leaves the volume", [](Bytes& b) { SetFat(b, FirstCluster(b, RootSlot(0)) + 1, 0xFF0); }},
      {"chain runs into a free cluster", [](Bytes& b) { SetFat(b, FirstCluster(b, RootSlot(0)) + 1, 1000); }},
      {"chains cross-linked",
       [](Bytes& b) { SetFat(b, FirstCluster(b, RootSlot(1)) + 1, FirstCluster(b, RootSlot(0)) + 1); }},
      {"file larger than its chain", [](Bytes& b) { Put16(b, RootSlot(1) + 28, 60000); }},
      {"directory cycle", [](Bytes& b) { Put16(b, SubSlot(b, 2) + 26, FirstCluster(b, RootSlot(2))); }},
      {"directory chain loops",
       [](Bytes& b) { SetFat(b, FirstCluster(b, RootSlot(2)), FirstCluster(b, RootSlot(2))); }},
      {"file shorter than its chain", [](Bytes& b) { Put16(b, RootSlot(0) + 28, 500); }},
      {"chains no entry owns cross-linked",
       [](Bytes& b) {
         // Two chains that begin at different free clusters both run into FreeC; no directory
         // entry is involved.
         SetFat(b, FreeA, FreeC);
         SetFat(b, FreeB, FreeC);
         SetFat(b, FreeC, 0xFFF);
       }},
      {"a chain no entry owns runs into a file's",
       [](Bytes& b) { SetFat(b, FreeA, FirstCluster(b, RootSlot(0)) + 1); }},
      {"a cluster no entry owns points out of the volume", [](Bytes& b) { SetFat(b, FreeA, 0xFF3); }},
      {"a subdirectory starts inside a file's chain",
       [](Bytes& b) { Put16(b, SubSlot(b, 2) + 26, FirstCluster(b, RootSlot(0)) + 1); }},
      {"random bytes behind a valid boot sector",
       [](Bytes& b) {
         // The fixed seed gives the same bytes in every run. Starting at 512 spares the boot
         // sector, so the cluster count stays at 2847, but the root is overwritten and the file
         // names are gone.
         std::mt19937 random(11);
         for (std::size_t i = 512; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(random());
       },
       2847, false},
      {"128 sectors per cluster", [](Bytes& b) { b[13] = 128; }, 22},
  };
  Bytes sound = SoundImage();
  // Also shows that SubSlot(2) is INNER's entry, which two of the cases overwrite.
  ASSERT_EQ(FirstCluster(sound, SubSlot(sound, 2)), FirstCluster(sound, RootSlot(2)) + 1) << "INNER follows SUB";
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    ImageScratch scratch;
    Bytes bytes;
    std::string path = Damaged(scratch, sound, c, bytes);
    // An outside judge confirms that the case really is damage, so a refusal by the drive is
    // justified.
    EXPECT_NE(CheckImage(path).status, 0) << "fsck sees the damage too";

    std::unique_ptr<Drive> drive = MountImage(path);
    ReadEverything(*drive, {}, 0);
    // The count comes from the boot sector alone: with 128 sectors a cluster, 2847 data sectors
    // give 22 whole clusters.
    EXPECT_EQ(drive->Figures().totalClusters, c.clusters);
    EXPECT_EQ(DeviceErrorOf([&] { drive->Create({"NEW.TXT"}); }), DosError::DiskMediaError);
    EXPECT_EQ(DeviceErrorOf([&] { drive->Create({"FILE2.DAT"}); }), DosError::DiskMediaError);
    EXPECT_EQ(DeviceErrorOf([&] { drive->MakeDirectory({"NEWDIR"}); }), DosError::DiskMediaError);
    // Deleting and stamping need a name that can be found, which random bytes in the root do not
    // leave.
    if (c.namesKept) {
      EXPECT_EQ(DeviceErrorOf([&] { drive->Delete({"FILE1.DAT"}); }), DosError::DiskMediaError);
      EXPECT_EQ(DeviceErrorOf([&] { drive->SetStamp({"FILE2.DAT"}, Stamp); }), DosError::DiskMediaError);
    }
    EXPECT_EQ(ReadHostFile(path), bytes);

    // The same damage done in place while a drive that found the image sound
    // and wrote to it still has it open.
    WriteHostFile(path, sound);
    std::unique_ptr<Drive> open = MountImage(path);
    ASSERT_TRUE(PutFile(*open, {"BEFORE.TXT"}, PatternBytes(100, 4), Stamp));
    // BEFORE.TXT is written out before the file is replaced. The damaged bytes do not hold it, so
    // the last comparison also shows that nothing of it was written back.
    open->Flush();
    WriteHostFile(path, bytes);
    EXPECT_EQ(DeviceErrorOf([&] { open->Create({"NEW.TXT"}); }), DosError::DiskMediaError);
    EXPECT_EQ(DeviceErrorOf([&] { open->MakeDirectory({"NEWDIR"}); }), DosError::DiskMediaError);
    EXPECT_EQ(ReadHostFile(path), bytes);
  }
}

TEST(FatDamageTest, ChainsNoEntryOwnsAreNoDamageAndStayForTheRepair) {
  // What a process killed between the table and the entry leaves.
  ImageScratch scratch;
  std::string path = scratch.Path("lost.img");
  Bytes bytes = SoundImage();
  // A lost chain of two clusters, FreeA to FreeB and then the end mark, with no directory entry
  // leading to it.
  SetFat(bytes, FreeA, FreeB);
  SetFat(bytes, FreeB, 0xFFF);
  WriteHostFile(path, bytes);
  std::unique_ptr<Drive> drive = MountImage(path);
  // Takes 586 clusters, and must succeed although the table holds clusters without an owner.
  ASSERT_TRUE(PutFile(*drive, {"NEW.DAT"}, PatternBytes(300000, 6), Stamp));
  drive->Flush();
  // fsck.fat returns 1 when it found and corrected errors, so the lost chain was still there after
  // our write; the second check must then return 0.
  EXPECT_EQ(RunTool("fsck.fat -a " + ShellQuote(path)).status, 1) << "the lost chain is repaired";
  ToolResult fsck = CheckImage(path);
  EXPECT_EQ(fsck.status, 0) << fsck.output;
  // The content is compared after the repair, so a new file that had shared clusters with the lost
  // chain would be noticed.
  EXPECT_EQ(Mtype(path, "::NEW.DAT"), PatternBytes(300000, 6));
  EXPECT_EQ(Mtype(path, "::FILE1.DAT"), PatternBytes(1500, 1));
}

TEST(FatDamageTest, ABrokenChainFailsTheReadWhereItBreaks) {
  ImageScratch scratch;
  std::string path = scratch.Path("bad.img");
  Bytes bytes = SoundImage();
  SetFat(bytes, FirstCluster(bytes, RootSlot(0)) + 1, 0);  // FILE1's third cluster is lost
  WriteHostFile(path, bytes);
  std::unique_ptr<Drive> drive = MountImage(path);
  std::unique_ptr<FileReader> reader = drive->OpenRead({"FILE1.DAT"});
  ASSERT_TRUE(reader);
  std::uint8_t buffer[2048];
  // The link of the second cluster is cleared, so of FILE1's 1500 bytes only 2 * 512 = 1024 can be
  // reached. The first read gives those as a short count, and the next one reports the break with
  // -1 instead of an end of file.
  EXPECT_EQ(reader->Read(buffer, sizeof buffer), 1024);
  EXPECT_EQ(reader->Read(buffer, sizeof buffer), -1);
  // Damage in one chain must not keep another file from being read whole.
  EXPECT_EQ(GetFile(*drive, {"FILE2.DAT"}), PatternBytes(1000, 2));
}
