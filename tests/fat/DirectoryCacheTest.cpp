// The directories a volume keeps between two touches: after each of our own
// writes they read as a fresh mount of the image reads them, and a change by
// another program is seen at the next touch and kept.
#include <algorithm>

#include <gtest/gtest.h>

#include "fat/FatFormat.h"
#include "fat/ImageDrive.h"
#include "support/ImageFixture.h"
#include "support/ImageMount.h"

namespace {

// FAT stores seconds in steps of two, so an even second comes back unchanged.
const DosTime Stamp{1998, 7, 8, 9, 10, 12};

// EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot be
// used here; on failure the path is still returned.
std::string Format(const ImageScratch& scratch, const std::string& name) {
  std::string error, path = scratch.Path(name);
  EXPECT_TRUE(FormatImage(path, DisketteFormat::M1_44, "", error)) << error;
  return path;
}

// An empty path is the root, so In({}, "SUB") names SUB in the root.
DosPath In(const DosPath& directory, const std::string& name) {
  DosPath path = directory;
  path.push_back(name);
  return path;
}

// What the drive shows of a directory, one line an entry: the listing, each
// file's own name and identity, and what a lookup of its name finds.
std::vector<std::string> Shown(Drive& drive, const DosPath& directory) {
  const std::optional<std::vector<DirRecord>> records = drive.ListDirectory(directory);
  // A missing directory becomes a line of its own, so two drives that both lack it compare equal;
  // the test relies on this for INNER before it is made.
  if (!records) return {"no directory"};
  std::vector<std::string> lines;
  for (const DirRecord& r : *records) {
    const DosTime& t = r.time;
    std::string line = r.name + " " + std::to_string(r.attribute) + " " + std::to_string(r.size) + " " +
                       std::to_string(t.year) + "-" + std::to_string(t.month) + "-" + std::to_string(t.day) + " " +
                       std::to_string(t.hour) + ":" + std::to_string(t.minute) + ":" + std::to_string(t.second);
    // 0x18 joins the volume label bit 0x08 and the directory bit 0x10; only plain files can be
    // opened for reading.
    if ((r.attribute & 0x18) == 0) {
      const std::unique_ptr<FileReader> reader = drive.OpenRead(In(directory, r.name));
      line += reader ? " \"" + reader->LongName() + "\" " + reader->Identity().image : " unreadable";
    }
    // Looks up each listed name on its own, so the listing and the lookup are checked against each
    // other as well as against another drive.
    const std::optional<std::vector<DirRecord>> found = drive.ListEntry(directory, r.name);
    EXPECT_TRUE(found && std::any_of(found->begin(), found->end(), [&](const DirRecord& f) { return f.name == r.name; }))
        << r.name;
    lines.push_back(line);
  }
  return lines;
}

// Spaces and mixed case do not fit an 8.3 name, so long-name entries are needed. Number 4 gives
// "Quarterly Report 4.doc": 22 characters at 13 an entry make two long entries, plus the short
// one. Numbers 0 to 39 all take three entries.
std::string LongName(int i) {
  static const char* const stems[] = {"Quarterly Report", "meeting notes", "Letter To Anna", "Budget Draft"};
  return std::string(stems[i % 4]) + " " + std::to_string(i) + (i % 2 ? ".Txt" : ".doc");
}

std::string ShortName(int i) { return "F" + std::to_string(i) + ".DAT"; }

// Creates or replaces a file and commits it; an empty longName leaves the long name unset. The
// size follows from the seed, from 300 up to 2299 bytes: seed 4 gives 300 + 148 = 448, seed 30
// gives 300 + 1110 = 1410. False means the writer was refused, a write fell short or the commit
// failed.
bool PutNamed(Drive& drive, const DosPath& path, const std::string& longName, unsigned seed) {
  std::unique_ptr<FileWriter> w = drive.Create(path);
  if (!w) return false;
  const std::vector<std::uint8_t> bytes = PatternBytes(300 + seed * 37 % 2000, seed);
  if (w->Write(bytes.data(), bytes.size()) != static_cast<long>(bytes.size())) return false;
  if (!longName.empty()) w->SetLongName(longName);
  return w->Commit(Stamp);
}

}  // namespace

// One drive stays mounted through all the steps, so a kept directory that missed one of its own
// writes shows up as a difference from a new mount. The whole sequence runs once in the root,
// whose size is fixed, and once in a subdirectory, which can grow.
TEST(DirectoryCacheTest, KeptDirectoriesReadAsTheMediumDoesAfterEachOfOurWrites) {
  for (const DosPath& directory : {DosPath{}, DosPath{"SUB"}}) {
    SCOPED_TRACE(directory.empty() ? "root" : "subdirectory");
    ImageScratch scratch;
    const std::string image = Format(scratch, "kept.img");
    std::unique_ptr<Drive> drive = MountImage(image);
    ASSERT_EQ(drive->MakeDirectory({"SUB"}), FileResult::Done);
    // Compares the directory under test, the root and INNER. There is no Flush first, so the
    // writes must already be readable in the image; and since the listing goes through the
    // long-lived drive, that drive has touched these directories before the next step.
    const auto same = [&](const std::string& step) {
      SCOPED_TRACE(step);
      std::unique_ptr<Drive> fresh = MountImage(image);
      for (const DosPath& listed : {directory, DosPath{}, In(directory, "INNER")})
        EXPECT_EQ(Shown(*drive, listed), Shown(*fresh, listed));
    };
    ASSERT_EQ(Shown(*drive, directory).size(), directory.empty() ? 1u : 2u);  // SUB, or "." and ".."

    // A subdirectory of 512-byte clusters grows every five long names.
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(PutNamed(*drive, In(directory, ShortName(i)), LongName(i), i));
    same("files with long names");
    // Removes 14 of the 40 files, numbers 0 to 39 in threes, and so leaves gaps between the names
    // that stay.
    for (int i = 0; i < 40; i += 3) ASSERT_EQ(drive->Delete(In(directory, ShortName(i))), FileResult::Done);
    same("every third deleted");
    // Into the holes: short names alone, and names that others hold in another case.
    for (int i = 40; i < 46; ++i) ASSERT_TRUE(PutNamed(*drive, In(directory, ShortName(i)), "", i));
    // Numbers 1, 2, 4 and 5 still exist, so their upper-case forms clash with a long name already
    // there: "MEETING NOTES 1.TXT" against "meeting notes 1.Txt". Number 3 was deleted, so its
    // name is free.
    for (int i = 1; i < 6; ++i) {
      std::string upper = LongName(i);
      // toupper is defined only for unsigned char values and EOF, hence the inner cast.
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      ASSERT_TRUE(PutNamed(*drive, In(directory, ShortName(100 + i)), upper, 100 + i));
    }
    same("holes filled, names numbered");
    // F4.DAT already exists, so this replaces it: seed 77 gives 1149 bytes where seed 4 gave 448,
    // which takes three clusters instead of one.
    ASSERT_TRUE(PutNamed(*drive, In(directory, ShortName(4)), LongName(4), 77));
    ASSERT_EQ(drive->SetStamp(In(directory, ShortName(5)), DosTime{2001, 2, 3, 4, 5, 6}), FileResult::Done);
    same("replaced and stamped");

    ASSERT_EQ(drive->MakeDirectory(In(directory, "INNER")), FileResult::Done);
    ASSERT_TRUE(PutNamed(*drive, In(In(directory, "INNER"), "IN.DAT"), "", 1));
    ASSERT_TRUE(PutNamed(*drive, In(In(directory, "INNER"), "A.DAT"), "An inner file.txt", 2));
    same("a directory made and written");
    ASSERT_EQ(drive->Delete(In(In(directory, "INNER"), "A.DAT")), FileResult::Done);
    // IN.DAT is still inside, so the removal must be refused; it succeeds only after the last file
    // is deleted.
    EXPECT_NE(drive->RemoveDirectory(In(directory, "INNER")), FileResult::Done);
    ASSERT_EQ(drive->Delete(In(In(directory, "INNER"), "IN.DAT")), FileResult::Done);
    ASSERT_EQ(drive->RemoveDirectory(In(directory, "INNER")), FileResult::Done);
    // Its clusters are free for the next directory.
    ASSERT_EQ(drive->MakeDirectory(In(directory, "INNER")), FileResult::Done);
    same("a directory removed and made again");

    {
      // The writer is destroyed at the end of the block without a Commit, after 5000 bytes, or ten
      // clusters, have been written. The kept directories must then still agree with a fresh
      // mount.
      std::unique_ptr<FileWriter> abandoned = drive->Create(In(directory, "GONE.DAT"));
      ASSERT_TRUE(abandoned);
      const std::vector<std::uint8_t> bytes = PatternBytes(5000, 3);
      ASSERT_EQ(abandoned->Write(bytes.data(), bytes.size()), static_cast<long>(bytes.size()));
      ASSERT_TRUE(abandoned->SetLongName("Never Committed.txt"));
    }
    // Stays open across the next comparison, so the directory is also compared while a file has
    // been started but not yet committed.
    std::unique_ptr<FileWriter> kept = drive->CreateKept(In(directory, "LOG.TXT"));
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->Write(reinterpret_cast<const std::uint8_t*>("one line\r\n"), 10), 10);
    same("a file abandoned, a log in the making");
    ASSERT_TRUE(kept->Commit(Stamp));
    kept.reset();
    same("the log committed");

    // The outside tools read the image file themselves, so everything must be written out first.
    drive->Flush();
    const ToolResult fsck = CheckImage(image);
    EXPECT_EQ(fsck.status, 0) << fsck.output;
    // mdir leaves "." and ".." out.
    EXPECT_EQ(Mdir(image, directory.empty() ? "::" : "::/SUB").size() + (directory.empty() ? 0 : 2),
              Shown(*drive, directory).size());
  }
}

// Each case starts from a new image, lets mtools change it behind a mounted drive, and then writes
// through that same drive. Writing back an old copy of the folder or the table would lose the
// other program's work.
TEST(DirectoryCacheTest, AChangeByAnotherProgramBetweenTwoTouchesIsSeenAndKept) {
  struct Case {
    const char* name;
    std::string command;  // run on the image (IMG) with a host file (HOST)
    const char* file;     // a file the change leaves, read back whole
    std::vector<std::uint8_t> bytes;
  };
  const std::vector<std::uint8_t> outside = PatternBytes(3000, 50);
  // The rename case repeats PutNamed's sum for seed 4, so it expects the 448 bytes F4.DAT was
  // written with; a change to that formula must be made here too.
  const Case cases[] = {
      {"mcopy of a long-named file into the folder", "mcopy -m -i IMG HOST '::/SUB/Outside Report.txt'",
       "::/SUB/Outside Report.txt", outside},
      {"mdel of one of our files", "mdel -i IMG '::/SUB/F3.DAT'", nullptr, {}},
      {"mren of one of ours to a long name", "mren -i IMG '::/SUB/F4.DAT' '::/SUB/Renamed By Mtools.dat'",
       "::/SUB/Renamed By Mtools.dat", PatternBytes(300 + 4 * 37 % 2000, 4)},
      {"mmd and mcopy into the new folder", "mmd -i IMG ::/SUB/NEWDIR && mcopy -i IMG HOST ::/SUB/NEWDIR/X.BIN",
       "::/SUB/NEWDIR/X.BIN", outside},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageScratch scratch;
    const std::string image = Format(scratch, "changed.img");
    const std::string host = scratch.Path("host.bin");
    WriteHostFile(host, outside);
    std::unique_ptr<Drive> drive = MountImage(image);
    ASSERT_EQ(drive->MakeDirectory({"SUB"}), FileResult::Done);
    // With three entries a file and the two dot entries, SUB now holds 38 entries, or three
    // clusters of 16.
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(PutNamed(*drive, {"SUB", ShortName(i)}, LongName(i), i));
    // mtools must find these files in the image, so they are written out before the command runs.
    drive->Flush();
    ASSERT_FALSE(Shown(*drive, {"SUB"}).empty());  // the folder is kept now

    std::string command = c.command;
    // The search starts from the front after each replacement, so the paths put in must not
    // contain the markers IMG or HOST themselves.
    for (std::size_t at; (at = command.find("IMG")) != std::string::npos;) command.replace(at, 3, ShellQuote(image));
    for (std::size_t at; (at = command.find("HOST")) != std::string::npos;) command.replace(at, 4, ShellQuote(host));
    // Fatal on failure, because without the outside change the comparisons below would prove
    // nothing.
    ASSERT_EQ(RunTool(command).status, 0) << command;
    {
      std::unique_ptr<Drive> fresh = MountImage(image);
      // The drive gets no hint of the change; listing the folder is its next touch and must
      // already show it.
      EXPECT_EQ(Shown(*drive, {"SUB"}), Shown(*fresh, {"SUB"}));
    }
    // Our next files go beside what the other program wrote.
    for (int i = 12; i < 30; ++i) ASSERT_TRUE(PutNamed(*drive, {"SUB", ShortName(i)}, LongName(i), i));
    drive->Flush();
    // The 18 new files need 54 more entries, so SUB had to grow after the other program changed
    // it; fsck checks that table and directory still fit together.
    const ToolResult fsck = CheckImage(image);
    EXPECT_EQ(fsck.status, 0) << fsck.output;
    if (c.file) {
      // Read with mtools and not with our drive, so the content is checked independently of the
      // code under test.
      EXPECT_EQ(Mtype(image, c.file), c.bytes);
    }
    std::unique_ptr<Drive> fresh = MountImage(image);
    EXPECT_EQ(Shown(*drive, {"SUB"}), Shown(*fresh, {"SUB"}));
    for (int i = 12; i < 30; ++i) EXPECT_TRUE(GetFile(*fresh, {"SUB", ShortName(i)})) << ShortName(i);
  }
}
