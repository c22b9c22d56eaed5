/*
 * Reads directory trees from drives held in memory, in host folders and on diskette images, and
 * compares the paths, their order, the count and the status. One form of ReadDirectoryTree fills a
 * fixed array of texts of given length, the other a growing vector under TreeLimits. The fixture
 * mounts M in memory and C on a temporary folder, and makes C current, so a test can also tell
 * whether a read put the current drive back. In these tests status 0 stands for a whole tree, -2
 * for a limit reached and -1 for a drive not mounted.
 */
#include "dos/TreeReader.h"

#include <gtest/gtest.h>

#include <array>

#include "drive/DeviceError.h"
#include "fat/FatDirEntry.h"
#include "fat/FatFormat.h"
#include "fat/FatTable.h"
#include "support/ImageFixture.h"
#include "support/MemoryDrive.h"
#include "support/TempTree.h"
#include "support/HostMount.h"
#include "support/ImageMount.h"

namespace {

constexpr int Capacity = 50, Length = 50;

// Members are destroyed in reverse order, so dos goes before the drive table it was built on, and
// the table before the folder that C is mounted on.
struct TreeReaderTest : ::testing::Test {
  TreeReaderTest() {
    auto memory = std::make_unique<MemoryDrive>();
    // The pointer is taken before the move, because Mount takes the drive over; m only borrows it
    // and holds good while M stays mounted.
    m = memory.get();
    drives.Mount('M', std::move(memory));
    MountHost(drives, 'C', tree.Root());
    drives.SetCurrentDrive('C');
    entries.fill(std::string(Length, ' '));
  }

  // Reads drive M (or another) with the program's 50 texts of 50 blanks.
  int Read(const std::string& drive = "M", int attributes = 0) {
    // Blanks again before each read, so that a text the read did not write shows as blanks and not
    // as a path from the read before.
    entries.fill(std::string(Length, ' '));
    const TreeRead read = ReadDirectoryTree(dos, entries, drive, attributes);
    count = read.count;
    return read.status;
  }

  // Entry i up to its character 0.
  std::string Path(int i) const { return entries[i].substr(0, entries[i].find('\0')); }

  TempTree tree;
  DriveTable drives;
  Dos dos{drives};
  MemoryDrive* m = nullptr;
  std::array<std::string, Capacity> entries;
  int count = 0;
};

TEST_F(TreeReaderTest, ADriveWithoutSubdirectories) {
  m->AddFile("FILE.TXT", "x");
  EXPECT_EQ(Read(), 0);
  EXPECT_EQ(count, 1);
  // The root takes three characters and zeros fill the other 47; deeper entries get a single zero,
  // as the next test shows.
  EXPECT_EQ(entries[0], std::string("M:\\") + std::string(Length - 3, '\0'));
  EXPECT_EQ(entries[1], std::string(Length, ' ')) << "untouched";
}

TEST_F(TreeReaderTest, BreadthFirstInTheFileSystemsOrder) {
  m->AddDirectory("B");
  m->AddDirectory("A");
  m->AddDirectory("A\\C");
  m->AddDirectory("B\\D");
  m->AddDirectory("A\\C\\E");
  m->AddDirectory("A\\HID", 16 | 2);
  m->AddDirectory("A\\.DOT");
  m->AddDirectory("SYS", 16 | 4);
  m->AddDirectory("SYS\\INNER");
  m->AddFile("A\\FILE.TXT", "");
  EXPECT_EQ(Read(), 0);
  // The root and five plain directories: HID and SYS are left out by their attributes, INNER
  // because its parent is never entered, and .DOT by its name.
  ASSERT_EQ(count, 6);
  EXPECT_EQ(Path(1), "\\B");
  EXPECT_EQ(Path(2), "\\A");
  EXPECT_EQ(Path(3), "\\B\\D");
  EXPECT_EQ(Path(4), "\\A\\C");
  EXPECT_EQ(Path(5), "\\A\\C\\E");
  EXPECT_EQ(entries[5].size(), static_cast<std::size_t>(Length));
  // \A\C\E has six characters, so its terminator is at index 6.
  EXPECT_EQ(entries[5][6], '\0');
  EXPECT_EQ(entries[5][7], ' ') << "the rest keeps what the caller put there";

  // Attributes 95 + 256 * bits find those directories too.
  EXPECT_EQ(Read("m", 95 + 256 * 4), 0);
  // With the system bit (4), SYS and SYS\INNER join the six. SYS comes third on the first level,
  // and INNER before \A\C\E, which lies a level deeper.
  EXPECT_EQ(count, 8);
  EXPECT_EQ(Path(3), "\\SYS");
  EXPECT_EQ(Path(6), "\\SYS\\INNER");
  EXPECT_EQ(Read("M", 95 + 256 * 6), 0);
  // Bits 2 and 4 together add \A\HID. Ten would be the root and all nine directories; .DOT is
  // still missing.
  EXPECT_EQ(count, 9);
  EXPECT_EQ(Read("M", 96 + 256 * 4), 0) << "any other attribute value finds the plain ones";
  EXPECT_EQ(count, 6);
}

TEST_F(TreeReaderTest, CapacityAndLengthLimits) {
  for (int i = 1; i <= 50; ++i) m->AddDirectory("D" + std::to_string(i));
  EXPECT_EQ(Read(), -2);
  // The root and 50 directories make 51. Entries 0 to 49 hold the root and D1 to D49, and D50 is
  // counted without being stored.
  EXPECT_EQ(count, 51);
  EXPECT_EQ(Path(49), "\\D49");

  // A path of 50 characters needs a 51st place for its terminator; the
  // directory that did not fit is counted.
  struct Case {
    char letter;
    std::size_t lastLength;  // five levels of \AAAAAAAA, then \ and this many
    int status, count;
  };
  // Five levels take 5 * 9 = 45 characters. With \BBB the path has 49 and its terminator the 50th
  // place; with \BBBB it has 50 and no place is left. Both count 7: the root, five levels and the
  // last directory.
  for (const Case& c : {Case{'N', 3, 0, 7}, Case{'O', 4, -2, 7}}) {
    auto memory = std::make_unique<MemoryDrive>();
    std::string path;
    for (int level = 0; level < 5; ++level) {
      path += (level ? "\\" : "") + std::string(8, 'A');
      memory->AddDirectory(path);
    }
    // The string is built without the leading backslash that the reader's paths have, hence the +
    // 1 and the "\\" put before it below.
    path += "\\" + std::string(c.lastLength, 'B');
    memory->AddDirectory(path);
    drives.Mount(c.letter, std::move(memory));
    EXPECT_EQ(Read(std::string(1, c.letter)), c.status) << path.size() + 1 << " characters";
    EXPECT_EQ(count, c.count);
    if (c.status == 0) {
      EXPECT_EQ(Path(6), "\\" + path);
    }
  }
}

TEST_F(TreeReaderTest, PlaceAndSearchAreKeptOnEveryWayOut) {
  tree.Directory("one/two");
  tree.File("one/f1.txt");
  tree.File("one/f2.txt");
  for (int i = 1; i <= 60; ++i) m->AddDirectory("D" + std::to_string(i));
  drives.SetCurrentDirectory('C', {"ONE"});
  drives.SetCurrentDirectory('M', {"D7"});
  DirEntry entry;
  // The search is relative to C's current directory ONE and has two matches. It stays open over
  // all the reads below, so the second match is there to be found only if none of them disturbed
  // it.
  ASSERT_EQ(dos.FindFirstEntry(entry, std::string("C:*.TXT") + '\0', 0), FileResult::Done);
  const std::string first = entry.Name;

  EXPECT_EQ(Read("M"), -2);
  EXPECT_EQ(Read("Q"), -1);
  EXPECT_EQ(count, 1);
  // The root's text is written even for a drive that is not mounted, and it is counted.
  EXPECT_EQ(entries[0].substr(0, 4), std::string("Q:\\") + '\0');
  EXPECT_EQ(Read("C"), 0);
  // The root, \ONE and \ONE\TWO: the walk starts at the root although ONE is the current
  // directory.
  EXPECT_EQ(count, 3);
  EXPECT_EQ(drives.CurrentDrive(), 'C');
  EXPECT_EQ(drives.CurrentDirectory('C'), (DosPath{"ONE"}));
  EXPECT_EQ(drives.CurrentDirectory('M'), (DosPath{"D7"}));
  ASSERT_EQ(dos.FindNextEntry(entry), FileResult::Done) << "the open search goes on";
  EXPECT_NE(entry.Name, first);

  // A start directory too long for entry 1.
  entries.fill(std::string(6, ' '));
  EXPECT_EQ(ReadDirectoryTree(dos, entries, "M").status, -2);
  EXPECT_EQ(entries[0], std::string("M:\\") + std::string(3, '\0'));

  // A drive error on the way still puts the place back.
  auto gone = std::make_unique<TempTree>();
  gone->Directory("medium/sub");
  MountHost(drives, 'R', gone->Path("medium"), {.removable = true, .label = {}});
  // The folder goes away only after the mount, so the error arises in the read itself.
  gone->Remove("medium");
  EXPECT_THROW(Read("R"), DeviceError);
  EXPECT_EQ(drives.CurrentDrive(), 'C');
}

TEST_F(TreeReaderTest, HostDirectoriesInListingOrderWithAliases) {
  tree.Directory("Program Files/x");
  tree.Directory(".git/objects");
  tree.Directory("bin");
  EXPECT_EQ(Read("C"), 0);
  // The root, BIN, PROGRA~1 and its X; .git is neither listed nor entered.
  ASSERT_EQ(count, 4);
  std::vector<std::string> top = {Path(1), Path(2)};
  // Sorted so that either order of the two on the host passes. X needs no sorting, being the only
  // directory on the second level.
  std::sort(top.begin(), top.end());
  EXPECT_EQ(top, (std::vector<std::string>{"\\BIN", "\\PROGRA~1"}));
  EXPECT_EQ(Path(3), "\\PROGRA~1\\X");
}

}  // namespace

TEST_F(TreeReaderTest, GrowingTableTakesWhatTheLimitsAllow) {
  // D01..D60, each holding SUBDIR01: paths of 13 characters on the second level.
  for (int i = 1; i <= 60; ++i) {
    const std::string name = std::string(i < 10 ? "D0" : "D") + std::to_string(i);
    m->AddDirectory(name);
    m->AddDirectory(name + "\\SUBDIR01");
  }
  std::vector<std::string> paths;
  EXPECT_EQ(ReadDirectoryTree(dos, paths, "m", TreeLimits{}), 0);
  // The root, 60 directories and one below each of them.
  ASSERT_EQ(paths.size(), 121u);
  EXPECT_EQ(paths[0], "M:\\");
  EXPECT_EQ(paths[120], "\\D60\\SUBDIR01");
  struct Case {
    TreeLimits limits;
    int status;
    std::size_t kept;
  };
  // A limit of 0 is no limit. Unlike the fixed texts, pathLength counts no terminator:
  // \D01\SUBDIR01 has 13 characters and fits 13. Under 12 the first path of the second level
  // fails, which leaves the root and the 60 of the first level, 61 in all.
  for (const Case& c : {Case{{121, 0}, 0, 121}, Case{{120, 0}, -2, 120}, Case{{0, 13}, 0, 121},
                        Case{{0, 12}, -2, 61}}) {
    EXPECT_EQ(ReadDirectoryTree(dos, paths, "M", c.limits), c.status) << c.limits.capacity << " " << c.limits.pathLength;
    EXPECT_EQ(paths.size(), c.kept);
  }
  EXPECT_EQ(drives.CurrentDrive(), 'C');
}

namespace {

// A 1.44M image whose root holds D, and whose directory at each of `levels`
// levels holds A and B, two entries of one directory: the next level's.
std::vector<std::uint8_t> TwoNamesPerLevel(int levels) {
  // Byte offsets of the layout in sectors of 512: the first FAT at sector 1, the root at 1 + 2 * 9
  // = 19, and the data at 33, after 14 sectors of root entries. Cluster 2 is the first one of the
  // data area.
  constexpr std::size_t Fat = 512, FatBytes = 9 * 512, Root = 19 * 512, Data = 33 * 512;
  std::vector<std::uint8_t> image = BlankImage(DisketteFormat::M1_44, "");
  FatTable fat(12, 2847, 512, std::vector<std::uint8_t>(image.begin() + Fat, image.begin() + Fat + FatBytes));
  const auto entry = [&](std::size_t at, const std::string& name, std::uint32_t cluster) {
    FatEntry::ShortName bytes;
    bytes.fill(' ');
    std::copy(name.begin(), name.end(), bytes.begin());  // "." and ".." as they stand
    FatEntry::Fill(image.data() + at, bytes, 0x10, DosTime{});
    FatEntry::SetFirstCluster(image.data() + at, cluster);
  };
  entry(Root, "D", 2);
  // One directory of one cluster for each level, D's being cluster 2. The loop runs to levels
  // inclusive, since the last A and B need a directory to lead to; that one holds only its dot
  // entries.
  for (int level = 0; level <= levels; ++level) {
    const std::uint32_t cluster = 2 + static_cast<std::uint32_t>(level);
    const std::size_t at = Data + (cluster - 2) * 512;
    fat.Set(cluster, fat.EndMark());
    entry(at, ".", cluster);
    // By the FAT convention a parent that is the root is written as cluster 0.
    entry(at + 32, "..", level == 0 ? 0 : cluster - 1);
    if (level == levels) continue;
    entry(at + 64, "A", cluster + 1);
    entry(at + 96, "B", cluster + 1);
  }
  // Both copies of the FAT are written, so that they agree.
  for (std::size_t copy = 0; copy < 2; ++copy)
    std::copy(fat.Bytes().begin(), fat.Bytes().end(), image.begin() + Fat + copy * FatBytes);
  return image;
}

}  // namespace

TEST_F(TreeReaderTest, ADirectoryAnEntryLeadsToAgainIsListedButNotEntered) {
  // \DIR\AGAIN is \DIR and \DIR\UP the root, on the fuzzer's seed image.
  ImageScratch scratch;
  const std::string loop = scratch.Path("loop.img");
  WriteHostFile(loop, ReadHostFile(std::string(KORVANE_FUZZ_CORPUS) + "/directory-loop.img"));
  drives.Mount('L', MountImage(loop));
  std::vector<std::string> paths;
  EXPECT_EQ(ReadDirectoryTree(dos, paths, "L", TreeLimits{}), 0);
  EXPECT_EQ(paths, (std::vector<std::string>{"L:\\", "\\DIR", "\\DIR\\AGAIN", "\\DIR\\UP"}));
  // Reads by path: the way back into \DIR leads nowhere.
  Drive& drive = *drives.Find('L');
  EXPECT_TRUE(drive.OpenRead({"DIR", "IN.TXT"}));
  // IN.TXT is found through \DIR but not through AGAIN, so an entry leading back is closed to
  // reads by path as well as to the walk.
  EXPECT_FALSE(drive.OpenRead({"DIR", "AGAIN", "IN.TXT"}));
  EXPECT_FALSE(drive.ListDirectory({"DIR", "AGAIN"}));
  EXPECT_FALSE(drive.ListDirectory({"DIR", "UP"}));

  // Two names of one directory on every level: without a note of the
  // directories entered, the walk doubles with each level (2^16 paths).
  const std::string twice = scratch.Path("twice.img");
  WriteHostFile(twice, TwoNamesPerLevel(16));
  drives.Mount('T', MountImage(twice));
  EXPECT_EQ(ReadDirectoryTree(dos, paths, "T", TreeLimits{}), 0);
  std::vector<std::string> expected = {"T:\\", "\\D"};
  // A comes before B, so each next directory is entered as A, and B, the same directory, is listed
  // without anything below it. The loop adds 16 pairs to the first two paths: 34.
  for (std::string at = "\\D"; expected.size() < 2 + 2 * 16; at += "\\A") {
    expected.push_back(at + "\\A");
    expected.push_back(at + "\\B");
  }
  EXPECT_EQ(paths, expected);

  // The same on a host folder through symbolic links: L01..L12, each with
  // X and Y leading to the next.
  for (int i = 1; i <= 12; ++i) {
    const std::string name = std::string(i < 10 ? "L0" : "L") + std::to_string(i);
    tree.Directory(name);
    if (i == 1) continue;
    const std::string before = std::string(i - 1 < 10 ? "L0" : "L") + std::to_string(i - 1);
    tree.Link("../" + name, before + "/X");
    tree.Link("../" + name, before + "/Y");
  }
  EXPECT_EQ(ReadDirectoryTree(dos, paths, "C", TreeLimits{}), 0);
  // The root, the 12 folders and two links in each of the first 11. The folders are all on the
  // first level, so no link is entered.
  ASSERT_EQ(paths.size(), 1u + 12 + 2 * 11);
  EXPECT_EQ(paths[13], "\\L01\\X");
  EXPECT_EQ(paths.back(), "\\L11\\Y");
  EXPECT_EQ(drives.CurrentDrive(), 'C');
}
