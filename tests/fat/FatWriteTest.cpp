/*
 * Checks what a Drive writes to FAT images by reading it back with mtools and fsck.fat, so that
 * its own reading cannot hide a mistake in its writing. A test makes an image, mounts it and
 * changes it through calls such as MakeDirectory, PutFile and Delete or through a FileWriter;
 * ExpectSound then looks at the image file itself between the steps. A writer goes from Create
 * through Write and an optional SetLongName to Commit, and one destroyed without Commit has to
 * give its clusters back. Free cluster counts taken before and after show whether space was lost.
 */
#include <cstdio>

#include <gtest/gtest.h>

#include "fat/FatFormat.h"
#include "support/ImageFixture.h"
#include "support/ImageMount.h"

namespace {

// DOS directory entries keep seconds in steps of two, so the 30 here and the 58 below can be
// stored without rounding.
const DosTime Stamp1989{1989, 3, 5, 9, 7, 30};
const DosTime Stamp2005{2005, 12, 31, 23, 59, 58};

// Uses EXPECT because an ASSERT needs a function returning void; the path comes back even after a
// failed format. The file name is fixed, so a second call on one scratch names the same file.
std::string Blank(const ImageScratch& scratch, DisketteFormat format, const std::string& label = "") {
  std::string path = scratch.Path("disk.img");
  std::string error;
  EXPECT_TRUE(FormatImage(path, format, label, error)) << error;
  return path;
}

// fsck clean, and every FAT copy byte for byte the first.
void ExpectSound(const std::string& image) {
  ToolResult fsck = CheckImage(image);
  EXPECT_EQ(fsck.status, 0) << fsck.output;
  std::vector<std::uint8_t> bytes = ReadHostFile(image);
  // The layout is read from the boot sector, low byte first: sector size at 11, reserved sectors
  // at 14, FAT count at 16, sectors per FAT at 22. With 512, 1, 2 and 9 the FATs start at bytes
  // 512 and 5120. The field at 22 is zero on FAT32, so this serves FAT12 and FAT16.
  std::size_t bps = bytes[11] | (bytes[12] << 8), reserved = bytes[14] | (bytes[15] << 8);
  std::size_t fats = bytes[16], perFat = (bytes[22] | (bytes[23] << 8)) * bps;
  for (std::size_t k = 1; k < fats; ++k)
    EXPECT_TRUE(std::equal(bytes.begin() + static_cast<long>(reserved * bps),
                           bytes.begin() + static_cast<long>(reserved * bps + perFat),
                           bytes.begin() + static_cast<long>(reserved * bps + k * perFat)))
        << "FAT copy " << k << " differs";
}

std::size_t CountFiles(Drive& drive, const DosPath& directory) {
  std::size_t n = 0;
  std::optional<std::vector<DirRecord>> records = drive.ListDirectory(directory);
  // 0x18 leaves out directories, the dot entries among them, as well as labels and long-name
  // parts.
  for (const DirRecord& r : *records)
    if (!(r.attribute & 0x18)) ++n;
  return n;
}

}  // namespace

TEST(FatWriteTest, WrittenFilesAndDirectoriesReadBackThroughThePeerTools) {
  struct Target {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing; each builds
    // its image in the scratch of its own round.
    std::string (*make)(const ImageScratch&);
  };
  const Target targets[] = {
      {"ours 1.44M", [](const ImageScratch& s) { return Blank(s, DisketteFormat::M1_44, "WRITTEN"); }},
      {"ours 360K", [](const ImageScratch& s) { return Blank(s, DisketteFormat::K360); }},
      {"mkfs FAT16", [](const ImageScratch& s) {
         std::string path = s.Path("disk.img");
         EXPECT_EQ(RunTool("mkfs.fat -C -F 16 " + ShellQuote(path) + " 32768").status, 0);
         return path;
       }},
  };
  // Zero bytes need no cluster, 511 to 513 lie around a sector's end, and 70000 needs a long
  // chain: 137 clusters of 512 bytes or 69 of 1024.
  const std::size_t sizes[] = {0, 1, 511, 512, 513, 2048, 5000, 70000};
  for (const Target& t : targets) {
    SCOPED_TRACE(t.name);
    ImageScratch scratch;
    std::string image = t.make(scratch);
    std::unique_ptr<Drive> drive = MountImage(image);
    // Taken before the directories are made, so the difference at the end is what they still hold.
    std::uint16_t freeBefore = drive->Figures().freeClusters;
    ASSERT_EQ(drive->MakeDirectory({"SUB"}), FileResult::Done);
    ASSERT_EQ(drive->MakeDirectory({"SUB", "DEEP"}), FileResult::Done);
    EXPECT_EQ(drive->MakeDirectory({"SUB"}), FileResult::AccessDenied);
    EXPECT_EQ(drive->MakeDirectory({"NONE", "X"}), FileResult::PathNotFound);
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
      std::string name = "F" + std::to_string(i) + ".DAT";
      // The copies in DEEP use seed i + 50, and the checks below ask for the same seeds, to tell
      // two files of one name apart.
      ASSERT_TRUE(PutFile(*drive, {name}, PatternBytes(sizes[i], static_cast<unsigned>(i)), Stamp1989)) << name;
      ASSERT_TRUE(
          PutFile(*drive, {"SUB", "DEEP", name}, PatternBytes(sizes[i], static_cast<unsigned>(i + 50)), Stamp2005));
    }
    ASSERT_TRUE(PutFile(*drive, {"NOEXT"}, PatternBytes(100, 99), Stamp2005));
    // Only F1.DAT gets a new stamp, hence the i == 1 cases below. A directory is refused.
    EXPECT_EQ(drive->SetStamp({"F1.DAT"}, Stamp2005), FileResult::Done);
    EXPECT_EQ(drive->SetStamp({"NONE.DAT"}, Stamp2005), FileResult::FileNotFound);
    EXPECT_EQ(drive->SetStamp({"NONE", "X"}, Stamp2005), FileResult::PathNotFound);
    EXPECT_EQ(drive->SetStamp({"SUB"}, Stamp2005), FileResult::AccessDenied);

    ExpectSound(image);
    std::vector<MdirEntry> root = Mdir(image);
    // Eight files, SUB and NOEXT. The first image's volume label is not among the entries Mdir
    // gives.
    ASSERT_EQ(root.size(), std::size(sizes) + 2);
    EXPECT_EQ(root[0].name, "SUB");
    EXPECT_TRUE(root[0].directory);
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
      // SUB was made first and holds index 0, so file i stands at i + 1.
      const MdirEntry& e = root[i + 1];
      EXPECT_EQ(e.name, "F" + std::to_string(i) + ".DAT");
      EXPECT_EQ(e.size, sizes[i]);
      EXPECT_EQ(e.date, i == 1 ? "2005-12-31" : "1989-03-05");
      EXPECT_EQ(e.time, i == 1 ? "23:59" : "09:07");
      EXPECT_EQ(Mtype(image, "::/" + e.name), PatternBytes(sizes[i], static_cast<unsigned>(i)));
      EXPECT_EQ(Mtype(image, "::/SUB/DEEP/" + e.name), PatternBytes(sizes[i], static_cast<unsigned>(i + 50)));
    }
    EXPECT_EQ(root.back().name, "NOEXT");
    EXPECT_EQ(Mdir(image, "::/SUB/DEEP").size(), std::size(sizes));
    std::optional<std::vector<DirRecord>> deep = drive->ListDirectory({"SUB", "DEEP"});
    EXPECT_EQ((*deep)[0].name, ".");
    EXPECT_EQ((*deep)[1].name, "..");
    // Index 2 is F0.DAT, the first entry after the two dot entries, which the drive lists and Mdir
    // leaves out.
    EXPECT_EQ((*deep)[2].time, Stamp2005);

    // Everything deleted again: the free count is back where it was.
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
      std::string name = "F" + std::to_string(i) + ".DAT";
      EXPECT_EQ(drive->Delete({name}), FileResult::Done);
      EXPECT_EQ(drive->Delete({"SUB", "DEEP", name}), FileResult::Done);
      EXPECT_NE(drive->Delete({name}), FileResult::Done);
    }
    EXPECT_EQ(drive->Delete({"NOEXT"}), FileResult::Done);
    EXPECT_EQ(drive->Delete({"SUB"}), FileResult::AccessDenied);
    ExpectSound(image);
    EXPECT_EQ(Mdir(image).size(), 1u);
    // Ten entries of 32 bytes fit one sector, so SUB and DEEP can do with a cluster each. Were
    // more clusters free than before, the cast would turn -1 into 65535 and the limit would still
    // catch it.
    std::uint16_t directoryClusters = static_cast<std::uint16_t>(freeBefore - drive->Figures().freeClusters);
    EXPECT_LE(directoryClusters, 3) << "only SUB and DEEP stay";
    drive->NextMedium();
    // The count kept while files came and went has to agree with the one given after NextMedium.
    EXPECT_EQ(drive->Figures().freeClusters, freeBefore - directoryClusters);
  }
}

TEST(FatWriteTest, CreateEmptiesAnExistingFileAndRefusesWhatItMayNotReplace) {
  ImageScratch scratch;
  std::string image = Blank(scratch, DisketteFormat::K720);
  std::unique_ptr<Drive> drive = MountImage(image);
  ASSERT_TRUE(PutFile(*drive, {"DATA.BIN"}, PatternBytes(40000, 1), Stamp1989));
  std::uint16_t free = drive->Figures().freeClusters;
  ASSERT_TRUE(PutFile(*drive, {"DATA.BIN"}, PatternBytes(3000, 2), Stamp2005));
  // Clusters here are 1024 bytes: 40000 bytes held 40 and 3000 need 3, so 37 come back.
  EXPECT_EQ(drive->Figures().freeClusters, free + (40 - 3));
  EXPECT_EQ(Mtype(image, "::DATA.BIN"), PatternBytes(3000, 2));
  ExpectSound(image);

  ASSERT_EQ(drive->MakeDirectory({"DIR"}), FileResult::Done);
  // Refused in turn: the name of a directory, a character DOS does not allow, a base longer than
  // eight characters, a missing parent.
  EXPECT_EQ(drive->Create({"DIR"}), nullptr);
  EXPECT_EQ(drive->Create({"BAD*NAME.TXT"}), nullptr);
  EXPECT_EQ(drive->Create({"TOOLONGNAME.TXT"}), nullptr);
  EXPECT_EQ(drive->Create({"NODIR", "A.TXT"}), nullptr);
  // Another tool sets the read-only bit while the image is mounted, so NextMedium comes before the
  // drive is asked again. Create and Delete must then both leave the contents alone.
  ASSERT_EQ(RunTool("mattrib -i " + ShellQuote(image) + " +r ::DATA.BIN").status, 0);
  drive->NextMedium();
  EXPECT_EQ(drive->Create({"DATA.BIN"}), nullptr);
  EXPECT_NE(drive->Delete({"DATA.BIN"}), FileResult::Done);
  EXPECT_EQ(GetFile(*drive, {"DATA.BIN"}), PatternBytes(3000, 2));
  ExpectSound(image);
}

TEST(FatWriteTest, LongNameEntriesGoWithTheirShortEntry) {
  ImageScratch scratch;
  std::string image = Blank(scratch, DisketteFormat::M1_44);
  std::string q = ShellQuote(image);
  // These 32 characters take three long-name parts of 13, while the 13 of mixedCase.txt fill
  // exactly one.
  WriteHostFile(scratch.Path("A rather long file name.document"), PatternBytes(5000, 7));
  WriteHostFile(scratch.Path("mixedCase.txt"), PatternBytes(10, 8));
  ASSERT_EQ(RunTool("mcopy -i " + q + " " + ShellQuote(scratch.Path("A rather long file name.document")) + " " +
                    ShellQuote(scratch.Path("mixedCase.txt")) + " ::")
                .status,
            0);
  std::unique_ptr<Drive> drive = MountImage(image);
  std::optional<std::vector<DirRecord>> root = drive->ListDirectory({});
  ASSERT_EQ(root->size(), 2u);
  EXPECT_EQ((*root)[0].name, "ARATHE~1.DOC");
  EXPECT_EQ((*root)[1].name, "MIXEDC~1.TXT");
  // The lower-case spelling has to find the same entry.
  EXPECT_EQ(GetFile(*drive, {"arathe~1.doc"}), PatternBytes(5000, 7));

  EXPECT_EQ(drive->Delete({"ARATHE~1.DOC"}), FileResult::Done);
  ExpectSound(image);
  // Only the one long-name part of mixedCase.txt is left in the root.
  std::vector<std::uint8_t> bytes = ReadHostFile(image);
  int parts = 0;
  // The root of this format has 224 entries of 32 bytes, starting at sector 19.
  for (std::size_t slot = 0; slot < 224; ++slot) {
    const std::uint8_t* e = bytes.data() + 19 * 512 + slot * 32;
    // A first byte of 0 ends the directory, and 0xE5 marks a deleted entry. Three parts left
    // behind by the delete would bring the count to 4.
    if (e[0] == 0) break;
    if (e[11] == 0x0F && e[0] != 0xE5) ++parts;
  }
  EXPECT_EQ(parts, 1);
  ToolResult listing = RunTool("mdir -i " + q + " ::");
  EXPECT_EQ(listing.output.find("rather"), std::string::npos) << listing.output;
  EXPECT_NE(listing.output.find("mixedCase.txt"), std::string::npos) << listing.output;
}

TEST(FatWriteTest, AFullDiskStoresFewerBytesAndAnAbandonedFileLeavesNothing) {
  ImageScratch scratch;
  std::string image = Blank(scratch, DisketteFormat::K360);
  std::unique_ptr<Drive> drive = MountImage(image);
  ASSERT_TRUE(PutFile(*drive, {"KEEP.DAT"}, PatternBytes(100000, 1), Stamp1989));
  ClusterFigures before = drive->Figures();
  std::uint32_t room =
      static_cast<std::uint32_t>(before.freeClusters) * before.sectorsPerCluster * before.bytesPerSector;
  // 5000 bytes more than fit, so the loop below ends because the disk is full and not because the
  // data ran out.
  std::vector<std::uint8_t> big = PatternBytes(room + 5000, 2);
  {
    std::unique_ptr<FileWriter> writer = drive->Create({"BIG.DAT"});
    ASSERT_TRUE(writer);
    long stored = 0, n;
    // A full disk shows as a short count. The loop stops at the first count under 2048, and that
    // last part, which may be 0, is added after it.
    while ((n = writer->Write(big.data() + stored,
                              std::min<std::size_t>(2048, big.size() - static_cast<std::size_t>(stored)))) == 2048)
      stored += n;
    stored += n;
    EXPECT_EQ(stored, static_cast<long>(room));
    EXPECT_EQ(writer->Write(big.data(), 10), 0);
    // The unfinished file holds its clusters as long as the writer lives, so nothing is free here.
    EXPECT_EQ(drive->Figures().freeClusters, 0);
  }
  // The writer went out of scope without Commit, so neither an entry nor a used cluster may
  // remain.
  EXPECT_EQ(drive->OpenRead({"BIG.DAT"}), nullptr);
  EXPECT_EQ(drive->Figures().freeClusters, before.freeClusters);
  ExpectSound(image);
  EXPECT_EQ(Mdir(image).size(), 1u);

  // A file that fits exactly still goes on whole.
  std::vector<std::uint8_t> exact(big.begin(), big.begin() + room);
  ASSERT_TRUE(PutFile(*drive, {"EXACT.DAT"}, exact, Stamp2005));
  EXPECT_EQ(drive->Figures().freeClusters, 0);
  EXPECT_EQ(Mtype(image, "::EXACT.DAT"), exact);
  EXPECT_EQ(Mtype(image, "::KEEP.DAT"), PatternBytes(100000, 1));
  ExpectSound(image);
}

TEST(FatWriteTest, AFullFixedRootRefusesTheNextFileAndSubdirectoriesGrow) {
  ImageScratch scratch;
  std::string image = Blank(scratch, DisketteFormat::K360, "FULLROOT");
  std::unique_ptr<Drive> drive = MountImage(image);
  // The 360K root holds 112 entries and the label takes one, which leaves 111. Empty files use no
  // clusters, so it is the root that is full and not the disk.
  for (int i = 0; i < 111; ++i) ASSERT_TRUE(PutFile(*drive, {"R" + std::to_string(i)}, {}, Stamp1989)) << i;
  EXPECT_EQ(drive->Create({"ONEMORE"}), nullptr);
  EXPECT_NE(drive->MakeDirectory({"ONEMORE"}), FileResult::Done);
  // Frees one slot, which SUB then takes: 110 files and SUB are the 111 entries counted below.
  ASSERT_EQ(drive->Delete({"R0"}), FileResult::Done);
  ASSERT_EQ(drive->MakeDirectory({"SUB"}), FileResult::Done);
  // 1024-byte clusters hold 32 entries: the directory grows to three clusters.
  for (int i = 0; i < 70; ++i)
    ASSERT_TRUE(PutFile(*drive, {"SUB", "S" + std::to_string(i)},
                        PatternBytes(static_cast<std::size_t>(i), static_cast<unsigned>(i)), Stamp1989));
  // With the two dot entries SUB holds 72, more than the 64 that fit two clusters.
  EXPECT_EQ(CountFiles(*drive, {"SUB"}), 70u);
  ExpectSound(image);
  EXPECT_EQ(Mdir(image).size(), 111u);
  EXPECT_EQ(Mdir(image, "::/SUB").size(), 70u);
  // S69 is entry 71 counted from 0, and 71 / 32 = 2 puts it in the third cluster.
  EXPECT_EQ(Mtype(image, "::/SUB/S69"), PatternBytes(69, 69));
  EXPECT_EQ(drive->VolumeLabel(), "FULLROOT   ");
}

TEST(FatWriteTest, UnequalFatCopiesAreMadeEqualByTheNextWrite) {
  ImageScratch scratch;
  std::string image = Blank(scratch, DisketteFormat::M1_44);
  std::vector<std::uint8_t> bytes = ReadHostFile(image);
  bytes[512 + 9 * 512 + 600] = 0x12;  // second FAT only: entries of clusters 400 and 401
  WriteHostFile(image, bytes);
  std::unique_ptr<Drive> drive = MountImage(image);
  // Ten bytes need one cluster, and a low one is entered in the table's first sector, while byte
  // 600 lies in the second. Copying only the touched sector would leave the two FATs unequal.
  ASSERT_TRUE(PutFile(*drive, {"A.TXT"}, PatternBytes(10, 1), Stamp1989));
  ExpectSound(image);
}

TEST(FatWriteTest, AnAbandonedWriterLeavesNoFileAndTheFreeSpaceIsBack) {
  ImageScratch scratch;
  std::string image = Blank(scratch, DisketteFormat::M1_2);
  std::unique_ptr<Drive> drive = MountImage(image);
  ASSERT_EQ(drive->MakeDirectory({"SUB"}), FileResult::Done);
  // Taken after SUB was made, so that SUB's own cluster does not count as lost.
  std::uint16_t free = drive->Figures().freeClusters;
  {
    std::unique_ptr<FileWriter> writer = drive->Create({"SUB", "PART.DAT"});
    std::vector<std::uint8_t> data = PatternBytes(10000, 3);
    ASSERT_EQ(writer->Write(data.data(), data.size()), 10000);
  }
  EXPECT_EQ(drive->Figures().freeClusters, free);
  EXPECT_EQ(CountFiles(*drive, {"SUB"}), 0u);
  ExpectSound(image);
}

TEST(FatWriteTest, EntriesBeyondTheEndMarkStayUnseenWhenTheMarkIsTaken) {
  ImageScratch scratch;
  std::string image = Blank(scratch, DisketteFormat::M1_44);
  std::vector<std::uint8_t> bytes = ReadHostFile(image);
  std::uint8_t* ghost = bytes.data() + 19 * 512 + 32;  // the slot after the end mark
  std::copy_n("GHOST   TXT", 11, ghost);
  ghost[11] = 0x20;
  ghost[26] = 0xF4;  // cluster 500, 1000 bytes: never allocated
  ghost[27] = 0x01;
  ghost[28] = 0xE8;
  ghost[29] = 0x03;
  WriteHostFile(image, bytes);
  std::unique_ptr<Drive> drive = MountImage(image);
  // A.TXT takes slot 0, which was the end mark, so the mark has to move on to slot 1, over the
  // ghost. Otherwise GHOST.TXT would come to light there with clusters the FAT does not give it,
  // and B.TXT would be third.
  ASSERT_TRUE(PutFile(*drive, {"A.TXT"}, PatternBytes(10, 1), Stamp1989));
  ASSERT_TRUE(PutFile(*drive, {"B.TXT"}, PatternBytes(10, 2), Stamp1989));
  ExpectSound(image);
  std::vector<MdirEntry> listed = Mdir(image);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1].name, "B.TXT");
}

TEST(FatWriteTest, AFileInTheMakingGetsItsEntryOnlyAtCommitAndKeepsItsSlot) {
  // Run for both kinds, because the root has a fixed place and size while a subdirectory is a
  // chain of clusters.
  for (const DosPath& directory : {DosPath{}, DosPath{"SUB"}}) {
    SCOPED_TRACE(directory.empty() ? "root" : "subdirectory");
    ImageScratch scratch;
    std::string image = Blank(scratch, DisketteFormat::M1_44);
    std::unique_ptr<Drive> drive = MountImage(image);
    const std::string where = directory.empty() ? "::" : "::/SUB";
    if (!directory.empty()) {
      ASSERT_EQ(drive->MakeDirectory(directory), FileResult::Done);
    }
    auto at = [&](const std::string& name) {
      DosPath p = directory;
      p.push_back(name);
      return p;
    };
    auto write = [](FileWriter& w, const std::vector<std::uint8_t>& bytes) {
      EXPECT_EQ(w.Write(bytes.data(), bytes.size()), static_cast<long>(bytes.size()));
    };
    // Asks mdir and not the drive, so it shows what another program would find in the image at
    // that moment.
    auto names = [&] {
      std::string listed;
      for (const MdirEntry& e : Mdir(image, where)) listed += e.name + "=" + std::to_string(e.size) + " ";
      return listed;
    };
    ASSERT_TRUE(PutFile(*drive, at("OLD.DAT"), PatternBytes(40000, 1), Stamp1989));
    // Taken with OLD.DAT in place; the later counts are measured from here.
    const std::uint16_t free = drive->Figures().freeClusters;

    // A new file and a replacing one, half written: no entry for the one,
    // the old bytes whole for the other; the name in the making is taken.
    std::unique_ptr<FileWriter> fresh = drive->Create(at("NEW.DAT"));
    std::unique_ptr<FileWriter> replacing = drive->Create(at("OLD.DAT"));
    ASSERT_TRUE(fresh && replacing);
    write(*fresh, PatternBytes(5000, 2));
    write(*replacing, PatternBytes(3000, 3));
    EXPECT_EQ(names(), "OLD.DAT=40000 ");
    EXPECT_EQ(Mtype(image, where + "/OLD.DAT"), PatternBytes(40000, 1));
    EXPECT_EQ(drive->OpenRead(at("NEW.DAT")), nullptr);
    EXPECT_EQ(drive->Create(at("NEW.DAT")), nullptr);
    EXPECT_EQ(drive->Create(at("OLD.DAT")), nullptr);
    // fsck.fat must find nothing wrong even while two files are half written.
    ExpectSound(image);

    // A later file committed first takes a slot of its own and shows,
    // though the slot held before it was the end mark; one of length 0 and
    // a long-named one go in meanwhile too.
    std::unique_ptr<FileWriter> named = drive->Create(at("LONG~1.TXT"));
    ASSERT_TRUE(named);
    write(*named, PatternBytes(700, 4));
    // The long name is given before Commit. Its 25 characters take two parts, so this file needs
    // three slots.
    ASSERT_TRUE(named->SetLongName("A name of some length.txt"));
    ASSERT_TRUE(PutFile(*drive, at("LATER.DAT"), PatternBytes(10, 5), Stamp2005));
    ASSERT_TRUE(PutFile(*drive, at("EMPTY.DAT"), {}, Stamp2005));
    EXPECT_EQ(names(), "OLD.DAT=40000 LATER.DAT=10 EMPTY.DAT=0 ");
    ExpectSound(image);

    // Committed in another order than created, with two more files entered in between.
    ASSERT_TRUE(named->Commit(Stamp2005));
    ASSERT_TRUE(fresh->Commit(Stamp2005));
    ASSERT_TRUE(replacing->Commit(Stamp2005));
    ExpectSound(image);
    EXPECT_EQ(Mdir(image, where).size(), 5u) << names();
    EXPECT_EQ(Mtype(image, where + "/NEW.DAT"), PatternBytes(5000, 2));
    EXPECT_EQ(Mtype(image, where + "/OLD.DAT"), PatternBytes(3000, 3));
    EXPECT_EQ(Mtype(image, where + "/A name of some length.txt"), PatternBytes(700, 4));
    EXPECT_EQ(Mtype(image, where + "/EMPTY.DAT"), std::vector<std::uint8_t>{});
    // Clusters of 512 bytes: 79 let go of, 6 + 10 + 2 + 1 taken.
    const int after = free + 79 - 6 - 10 - 2 - 1;
    EXPECT_EQ(drive->Figures().freeClusters, after);

    // A replacement given up leaves the file it was to replace as it was.
    {
      // Dropped at the end of the block without Commit, so the 18 clusters for its 9000 bytes must
      // be free again.
      std::unique_ptr<FileWriter> given = drive->Create(at("OLD.DAT"));
      ASSERT_TRUE(given);
      write(*given, PatternBytes(9000, 6));
    }
    EXPECT_EQ(Mtype(image, where + "/OLD.DAT"), PatternBytes(3000, 3));
    EXPECT_EQ(drive->Figures().freeClusters, after);

    // A kept file (a log) shows from the start and grows at Commit.
    std::unique_ptr<FileWriter> kept = drive->CreateKept(at("KEPT.LOG"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(Mdir(image, where).back().name, "KEPT.LOG");
    write(*kept, PatternBytes(100, 7));
    ASSERT_TRUE(kept->Commit(Stamp2005));
    EXPECT_EQ(Mtype(image, where + "/KEPT.LOG"), PatternBytes(100, 7));
    ExpectSound(image);
  }
}

TEST(FatWriteTest, AnOlderCopyANumberedNameTakesStaysWholeUntilTheNewEntryIsWritten) {
  ImageScratch scratch;
  const std::string image = Blank(scratch, DisketteFormat::M1_44);
  // The order matters: the long name has to be set before Commit writes the entry. A failed ASSERT
  // in here leaves only the lambda.
  auto put = [](Drive& drive, const std::string& dosName, const std::string& longName, unsigned seed) {
    std::unique_ptr<FileWriter> writer = drive.Create({dosName});
    ASSERT_TRUE(writer);
    const std::vector<std::uint8_t> bytes = PatternBytes(3000, seed);
    ASSERT_EQ(writer->Write(bytes.data(), bytes.size()), 3000);
    ASSERT_TRUE(writer->SetLongName(longName));
    ASSERT_TRUE(writer->Commit(Stamp1989));
    drive.Flush();
  };
  {
    // The block ends this drive, so the one mounted after it knows the names only from the image.
    std::unique_ptr<Drive> drive = MountImage(image);
    put(*drive, "NOTES~1.TXT", "Notes.txt", 1);
    put(*drive, "NOTES~2.TXT", "NOTES (2).TXT", 2);
  }
  // A later command: NOTES.TXT is held by the first, and its numbered name
  // is the second's own.
  std::unique_ptr<Drive> drive = MountImage(image);
  const std::uint16_t free = drive->Figures().freeClusters;
  // No short name is NOTES.TXT, but the long name Notes.txt is the same when case is ignored, so
  // the clash shows only against the long names.
  std::unique_ptr<FileWriter> writer = drive->Create({"NOTES.TXT"});
  ASSERT_TRUE(writer);
  const std::vector<std::uint8_t> bytes = PatternBytes(5000, 3);
  ASSERT_EQ(writer->Write(bytes.data(), bytes.size()), 5000);
  // The names are chosen here, the older copy written over only at Commit.
  ASSERT_TRUE(writer->SetLongName("NOTES.TXT"));
  // All 5000 bytes are written and the names settled, yet the older copy still reads as its own
  // 3000.
  EXPECT_EQ(Mtype(image, "::/NOTES (2).TXT"), PatternBytes(3000, 2));
  ExpectSound(image);
  ASSERT_TRUE(writer->Commit(Stamp2005));
  drive->Flush();
  ExpectSound(image);
  // Two entries and not three: the new file takes the place of NOTES (2).TXT, and Notes.txt keeps
  // its bytes.
  EXPECT_EQ(Mdir(image, "::").size(), 2u);
  EXPECT_EQ(Mtype(image, "::/NOTES (2).TXT"), bytes);
  EXPECT_EQ(Mtype(image, "::/Notes.txt"), PatternBytes(3000, 1));
  // Renamed gives the names the file was stored under when they are not the NOTES.TXT asked for:
  // here the older copy's short alias and its long name.
  const std::optional<FileWriter::StoredNames> stored = writer->Renamed();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->dosName, "NOTES~2.TXT");
  EXPECT_EQ(stored->ownName, "NOTES (2).TXT");
  // Clusters of 512 bytes: 6 let go of, 10 taken.
  EXPECT_EQ(drive->Figures().freeClusters, free + 6 - 10);
}
