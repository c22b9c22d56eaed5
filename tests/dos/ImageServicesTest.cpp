// The file services and the drive mapping over images: a copy that carries
// a file's long name, and one image under several letters.
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include <gtest/gtest.h>

#include "dos/DriveMapping.h"
#include "dos/FileServices.h"
#include "fat/FatFormat.h"
#include "support/ImageFixture.h"
#include "support/ImageMount.h"

namespace {

// One fixed time for the files the tests put on an image themselves; no check reads it back.
const DosTime Stamp{1996, 4, 5, 6, 7, 8};

// A terminated DOS path.
std::string Z(const char* path) { return std::string(path) + '\0'; }

// Checks the image file by its path, so a mounted drive must be flushed first or its pending
// changes are not seen. A failure shows the tool's output and lets the test go on.
void ExpectClean(const std::string& image) {
  ToolResult fsck = CheckImage(image);
  EXPECT_EQ(fsck.status, 0) << fsck.output;
}

TEST(ImageServicesTest, ACopyCarriesTheNameAndTellsWhenTheTargetCouldNotTakeIt) {
  ImageScratch scratch;
  std::string source = scratch.Path("source.img"), target = scratch.Path("target.img"), error;
  ASSERT_TRUE(FormatImage(source, DisketteFormat::M1_44, "", error));
  ASSERT_TRUE(FormatImage(target, DisketteFormat::K360, "", error));
  std::string host = scratch.Path("h");
  WriteHostFile(host, PatternBytes(3000, 6));
  // The name is too long for 8.3, so the file also gets the alias QUARTE~1.DOC, by which the copy
  // below addresses it.
  ASSERT_EQ(RunTool("mcopy -i " + ShellQuote(source) + " " + ShellQuote(host) + " '::/Quarterly report.doc'").status, 0);
  // This name fits 8.3 as it stands: its copy has no long name to lose, and the flag must stay
  // false for it.
  ASSERT_EQ(RunTool("mcopy -i " + ShellQuote(source) + " " + ShellQuote(host) + " ::/PLAIN.DOC").status, 0);
  ASSERT_EQ(RunTool("mcopy -i " + ShellQuote(source) + " " + ShellQuote(host) + " '::/Second report.doc'").status, 0);
  DriveTable drives;
  drives.Mount('A', MountImage(target));
  drives.Mount('C', MountImage(source));
  Dos dos{drives};
  // Only the alias is given on both sides, so the long name can reach the target only if the copy
  // looks it up in the source directory and carries it over.
  ASSERT_EQ(dos.CopyFile(Z("C:\\QUARTE~1.DOC"), Z("A:\\QUARTE~1.DOC")), FileResult::Done);
  EXPECT_FALSE(dos.LastCopy().lostLongName);
  ASSERT_EQ(dos.CopyFile(Z("C:\\PLAIN.DOC"), Z("A:\\PLAIN.DOC")), FileResult::Done);
  EXPECT_FALSE(dos.LastCopy().lostLongName);
  // Fill the root but for two slots: the copy takes one, its name needs two more.
  Drive& a = *drives.Find('A');
  // A 360K root directory holds 112 entries. "Quarterly report.doc" has 20 characters at 13 to a
  // long-name entry, so it takes 2 plus 1 for the alias; PLAIN.DOC takes 1. With these 106 empty
  // files that makes 110. The files hold no data, so the root runs short and not the clusters.
  for (int i = 0; i < 106; ++i) ASSERT_TRUE(PutFile(a, {"F" + std::to_string(i)}, {}, Stamp));
  // "Second report.doc" has 17 characters and needs 2 + 1 entries where 2 are free. The copy is
  // still Done under its alias; the loss is told only by the flag.
  ASSERT_EQ(dos.CopyFile(Z("C:\\SECOND~1.DOC"), Z("A:\\SECOND~1.DOC")), FileResult::Done);
  EXPECT_TRUE(dos.LastCopy().lostLongName);
  // The target exists already, so no new entry is needed in the nearly full root. The flag tells
  // of the latest copy alone and must fall back to false.
  ASSERT_EQ(dos.CopyFile(Z("C:\\PLAIN.DOC"), Z("A:\\PLAIN.DOC")), FileResult::Done);
  EXPECT_FALSE(dos.LastCopy().lostLongName);
  // The checks below read the image file itself, not the mounted drive.
  a.Flush();
  ExpectClean(target);
  std::map<std::string, std::string> shown = MdirNames(target);
  EXPECT_EQ(shown["QUARTE~1.DOC"], "Quarterly report.doc");
  EXPECT_EQ(shown["SECOND~1.DOC"], "");
  EXPECT_EQ(Mtype(target, "::/Quarterly report.doc"), PatternBytes(3000, 6));
}

TEST(ImageServicesTest, TwoLettersOfOneImageShareItsVolume) {
  ImageScratch scratch;
  std::string image = scratch.Path("x.img"), error;
  ASSERT_TRUE(FormatImage(image, DisketteFormat::M1_44, "", error)) << error;
  // A hard link has another path but the same inode, so comparing path strings would not find the
  // two to be one file.
  ASSERT_EQ(::link(image.c_str(), scratch.Path("hard.img").c_str()), 0);
  // The directory must exist, or the system could not resolve "sub/../x.img".
  ASSERT_EQ(::mkdir(scratch.Path("sub").c_str(), 0700), 0);
  ASSERT_EQ(RunTool("mmd -i " + ShellQuote(image) + " ::DATA ::BK").status, 0);
  std::vector<std::vector<std::uint8_t>> files;
  for (int i = 0; i < 8; ++i) {
    // Sizes run from 3000 to 52000 bytes, each with its own pattern, so a swapped or cut cluster
    // chain shows up as wrong contents.
    files.push_back(PatternBytes(3000 + static_cast<std::size_t>(i) * 7000, static_cast<unsigned>(i)));
    const std::string host = scratch.Path("f" + std::to_string(i));
    WriteHostFile(host, files.back());
    ASSERT_EQ(RunTool("mcopy -i " + ShellQuote(image) + " " + ShellQuote(host) + " ::DATA/F" + std::to_string(i) + ".BIN")
                  .status,
              0);
  }
  // The same path, a hard link, and a path through "..": one file.
  DriveTable drives;
  MountDrives({{'A', image, {}},
               {'B', scratch.Path("hard.img"), {}},
               {'C', scratch.Path("sub/../x.img"), {"readonly"}},
               {'D', image, {}}},
              "", scratch.Dir(), drives);
  Drive& a = *drives.Find('A');
  Drive& b = *drives.Find('B');
  Drive& c = *drives.Find('C');
  // The read-only letter opens the file first; the writable ones share it.
  ASSERT_TRUE(c.ListDirectory({"DATA"}));
  // A Move from A:\DATA to B:\BK, flushed before each source goes.
  for (int i = 0; i < 8; ++i) {
    std::string name = "F" + std::to_string(i) + ".BIN";
    std::optional<std::vector<std::uint8_t>> bytes = GetFile(a, {"DATA", name});
    ASSERT_TRUE(bytes) << name;
    // The copy is written through B while A deletes the source. If each letter kept its own FAT,
    // A's would date from before B's writes, and writing it back would drop the chains B had just
    // made.
    ASSERT_TRUE(PutFile(b, {"BK", name}, *bytes, Stamp)) << name;
    b.Flush();
    ASSERT_EQ(a.Delete({"DATA", name}), FileResult::Done) << name;
    drives.BeginCommand();
  }
  // The last Delete came after that round's flush, so it may still be pending.
  a.Flush();
  ExpectClean(image);
  for (int i = 0; i < 8; ++i) {
    std::string name = "F" + std::to_string(i) + ".BIN";
    // Each moved file is read twice: by a tool from the image file, and through C, which wrote
    // none of it.
    EXPECT_EQ(Mtype(image, "::BK/" + name), files[static_cast<std::size_t>(i)]) << name;
    EXPECT_EQ(GetFile(c, {"BK", name}), files[static_cast<std::size_t>(i)]) << name;
    EXPECT_EQ(GetFile(a, {"DATA", name}), std::nullopt) << name;
  }
  // The read-only letter stays read-only beside the writable ones.
  EXPECT_EQ(DeviceErrorOf([&] { c.Create({"NEW.TXT"}); }), DosError::WriteLocked);
  EXPECT_TRUE(PutFile(*drives.Find('D'), {"NEW.TXT"}, PatternBytes(10, 1), Stamp));
  // D's file is visible through C with no flush in between, since both work on one volume.
  EXPECT_EQ(GetFile(c, {"NEW.TXT"}), PatternBytes(10, 1));
  EXPECT_EQ(a.Figures().freeClusters, c.Figures().freeClusters);
}

}  // namespace
