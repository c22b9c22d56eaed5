/*
 * Checks a drive that shows a host directory as a DOS disk: the names and attributes it gives host
 * entries, the paths it refuses, and how files are written, stored and lost. Each test builds a
 * real directory with TempTree, acts through HostDrive, and looks at the result both through the
 * drive and directly on the host. A file goes from Create through Write to Commit, which gives it
 * its name, and Flush then answers for its being stored. BeginCommand marks where names may be
 * given afresh, and NextMedium where a lost medium is forgotten. Refusals come back as empty
 * results or FileResult values, a lost or failing medium as a DeviceError.
 */
#include "host/HostDrive.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "drive/DeviceError.h"
#include "drive/DirEntry.h"
#include "drive/StopRequest.h"
#include "support/ImageFixture.h"
#include "support/RefusedCalls.h"
#include "support/TempTree.h"

namespace {

using namespace SearchAttributes;

// Points into the string without copying, so the text must outlive the Write call that uses it.
const std::uint8_t* Bytes(const std::string& text) { return reinterpret_cast<const std::uint8_t*>(text.data()); }

// Loses the order of the listing, and two records of one name would collapse into one, so the size
// of the map counts distinct names. Tests look entries up with at(), which throws when a name is
// absent and so fails the test.
std::map<std::string, DirRecord> ByName(const std::vector<DirRecord>& records) {
  std::map<std::string, DirRecord> byName;
  for (const DirRecord& r : records) byName[r.name] = r;
  return byName;
}

// Keeps the order of the listing and any duplicates, so comparing the result with a vector checks
// both.
std::vector<std::string> Names(const std::vector<DirRecord>& records) {
  std::vector<std::string> names;
  for (const DirRecord& r : records) names.push_back(r.name);
  return names;
}

TEST(HostDriveTest, ShowsHostEntriesWithDosAttributes) {
  TempTree tree;
  tree.File("readme.txt", "hello");
  tree.File(".profile");
  tree.File("locked.dat", "x");
  tree.Mode("locked.dat", 0444);
  tree.Directory("Sub");
  tree.Fifo("pipe");
  tree.Socket("sock");

  HostDrive drive(tree.Root(), {});
  const auto records = drive.ListDirectory({});
  ASSERT_TRUE(records);
  const auto byName = ByName(*records);
  // Six entries were made; the fifo and the socket drop out, and the root shows no "." or ".." of
  // its own.
  ASSERT_EQ(byName.size(), 4u) << "fifos and sockets are never listed";
  EXPECT_EQ(byName.at("README.TXT").attribute, Archive);
  EXPECT_EQ(byName.at("README.TXT").size, 5u);
  // The leading dot turns into the Hidden attribute and is left out of the alias. What remains,
  // PROFILE, would fit a DOS name, but it is not the host's name, so it gets a number.
  EXPECT_EQ(byName.at("PROFIL~1").attribute, Archive | Hidden);
  EXPECT_EQ(byName.at("LOCKED.DAT").attribute, Archive | ReadOnly);
  EXPECT_EQ(byName.at("SUB").attribute, Directory);

  const auto sub = drive.ListDirectory({"SUB"});
  ASSERT_TRUE(sub);
  // Unlike the root, an empty subdirectory lists its two dot entries.
  EXPECT_EQ(Names(*sub), (std::vector<std::string>{".", ".."}));
}

TEST(HostDriveTest, TimeStampsInLocalTimeAndDosRange) {
  struct Case {
    int year, month, day, hour, minute, second;
    DosTime shown;
  };
  // DOS dates run from 1980 to 2107 and DOS times count in steps of two seconds. So 31 seconds
  // shows as 30, a date in 1975 is raised to the first moment of 1980, and one in 2150 is lowered
  // to 23:59:58 on the last day of 2107.
  const Case cases[] = {
      {1989, 3, 5, 9, 7, 31, {1989, 3, 5, 9, 7, 30}},  // two-second steps
      {2005, 11, 30, 23, 59, 58, {2005, 11, 30, 23, 59, 58}},
      {1975, 6, 1, 12, 0, 0, {1980, 1, 1, 0, 0, 0}},
      {2150, 1, 1, 0, 0, 0, {2107, 12, 31, 23, 59, 58}},
  };
  TempTree tree;
  for (const Case& c : cases) {
    tree.File("f.txt");
    tree.Stamp("f.txt", c.year, c.month, c.day, c.hour, c.minute, c.second);
    HostDrive drive(tree.Root(), {});
    EXPECT_EQ(ByName(*drive.ListDirectory({})).at("F.TXT").time, c.shown) << c.year;
  }
}

TEST(HostDriveTest, AliasesAreStableAndIndependentOfCreationOrder) {
  const std::vector<std::string> names = {
      "Long File Name.txt", "longfilename.txt", "README.TXT", "readme.txt", "\xC3\xA9t\xC3\xA9.txt",
      std::string(255, 'x'), "two.dots.here", "LONGFI~1.TXT"};
  TempTree forward, backward;
  // Each file holds its own host name, so reading through an alias tells which host file the alias
  // reached.
  for (const std::string& name : names) forward.File(name, name);
  for (auto it = names.rbegin(); it != names.rend(); ++it) backward.File(*it, *it);

  HostDrive a(forward.Root(), {}), b(backward.Root(), {});
  std::vector<std::string> first = Names(*a.ListDirectory({}));
  std::vector<std::string> again = Names(*a.ListDirectory({}));
  EXPECT_EQ(first, again) << "an unchanged directory lists the same names twice";
  std::vector<std::string> other = Names(*b.ListDirectory({}));
  // Sorted before they are compared, because only the set of names has to agree between the two
  // trees, not the order of listing.
  std::sort(first.begin(), first.end());
  std::sort(other.begin(), other.end());
  EXPECT_EQ(first, other);
  EXPECT_EQ(std::set<std::string>(first.begin(), first.end()).size(), names.size()) << "names are unique";

  const std::set<std::string> shown(first.begin(), first.end());
  // In sorted host order: "LONGFI~1.TXT" is itself a DOS name and keeps it,
  // "Long File Name.txt" < "longfilename.txt" take the next free numbers.
  for (const char* expected : {"LONGFI~1.TXT", "LONGFI~2.TXT", "LONGFI~3.TXT", "README.TXT", "README~1.TXT",
                               "_T_~1.TXT", "XXXXXX~1", "TWODOT~1.HER"}) {
    // Characters outside the DOS set become underscores, one for each accented letter, which gives
    // _T_. Only the last dot survives and the extension is cut to three characters, so
    // two.dots.here becomes TWODOT~1.HER.
    EXPECT_TRUE(shown.count(expected)) << expected;
  }

  // Each alias reaches the host file it stands for.
  for (const auto& [dosName, host] : std::map<std::string, std::string>{
           {"LONGFI~2.TXT", "Long File Name.txt"}, {"LONGFI~3.TXT", "longfilename.txt"},
           {"README.TXT", "README.TXT"}, {"README~1.TXT", "readme.txt"}}) {
    auto reader = a.OpenRead({dosName});
    ASSERT_TRUE(reader) << dosName;
    EXPECT_EQ(ReadAll(*reader), host);
  }
}

TEST(HostDriveTest, ALookupFindsWhatTheListingShows) {
  // Entries the listing leaves out sort among long names of one alias basis
  // and before case variants of a DOS name: a lookup that counted them would
  // name the others differently.
  TempTree outside, tree;
  outside.File("far.txt", "far");
  tree.File("long name 2.txt", "two");
  tree.Fifo("long name 1.txt");
  tree.Link(outside.Path("far.txt"), "long name 0.txt");
  tree.Link("long name 2.txt", "long name 3.txt");
  tree.File("long name 4.txt", "four");
  tree.Mode("long name 4.txt", 0444);
  tree.Stamp("long name 4.txt", 1995, 6, 7, 8, 9, 10);
  tree.Directory("long name 5");
  tree.Fifo("PLAIN.TXT");
  tree.File("plain.txt", "plain");
  tree.File("Plain.txt", "second");
  // The links and fifos above shift nothing. With 0 and 1 left out, "long name 2.txt" gets number
  // 1, the link to it number 2 and "long name 4.txt" number 3. With the fifo PLAIN.TXT left out,
  // "Plain.txt" sorts before "plain.txt" and takes the plain DOS name.
  const std::map<std::string, std::string> contents = {{"LONGNA~1.TXT", "two"},  {"LONGNA~2.TXT", "two"},
                                                       {"LONGNA~3.TXT", "four"}, {"PLAIN.TXT", "second"},
                                                       {"PLAIN~1.TXT", "plain"}};
  HostDrive drive(tree.Root(), {});
  const std::vector<DirRecord> listed = *drive.ListDirectory({});
  // One more than the map holds, for the directory, which has no contents to compare.
  ASSERT_EQ(listed.size(), contents.size() + 1);
  for (const DirRecord& record : listed) {
    SCOPED_TRACE(record.name);
    const auto alone = drive.ListEntry({}, record.name);
    ASSERT_TRUE(alone);
    ASSERT_EQ(alone->size(), 1u);
    EXPECT_EQ((*alone)[0].attribute, record.attribute);
    EXPECT_EQ((*alone)[0].size, record.size);
    EXPECT_EQ((*alone)[0].time, record.time);
    if (record.attribute & Directory) {
      // The directory has no extension, so it does not compete with the .TXT names and starts
      // again at number 1.
      EXPECT_EQ(record.name, "LONGNA~1");
      EXPECT_TRUE(drive.ListDirectory({record.name}));
      EXPECT_FALSE(drive.OpenRead({record.name}));
      continue;
    }
    std::unique_ptr<FileReader> reader = drive.OpenRead({record.name});
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->Stamp(), record.time);
    // The identity taken from the open file must equal the one looked up by path, so that either
    // way of asking points at the same file.
    EXPECT_EQ(reader->Identity(), drive.Identity({record.name}));
    const std::string text = ReadAll(*reader);
    EXPECT_EQ(text.size(), record.size);
    ASSERT_TRUE(contents.count(record.name));
    EXPECT_EQ(text, contents.at(record.name));
  }
  EXPECT_EQ(ByName(listed).at("LONGNA~3.TXT").attribute, Archive | ReadOnly);
  EXPECT_EQ(ByName(listed).at("LONGNA~3.TXT").time, (DosTime{1995, 6, 7, 8, 9, 10}));
  // A name not found in a directory that exists gives an empty list, whereas a directory that does
  // not exist gives no list at all.
  EXPECT_EQ(drive.ListEntry({}, "LONGNA~5.TXT")->size(), 0u);
  EXPECT_EQ(drive.ListEntry({}, "NONE.TXT")->size(), 0u);
  EXPECT_FALSE(drive.ListEntry({"NONE"}, "LONGNA~1.TXT"));
  // Found by name, the read-only file is refused as the listing shows it.
  EXPECT_FALSE(drive.Create({"LONGNA~3.TXT"}));
  EXPECT_EQ(tree.Read("long name 4.txt"), "four");
}

TEST(HostDriveTest, NothingLeadsOutOfTheRoot) {
  TempTree outside, tree;
  outside.File("secret.txt", "secret");
  tree.Directory("inner");
  tree.File("inner/ok.txt", "ok");
  // Of the links made here only in.txt is to be shown: it leads to a file within the root. The
  // others lead outside, back up to the root, or to nothing.
  tree.Link(outside.Path("secret.txt"), "OUT.TXT");
  tree.Link(outside.Root(), "outdir");
  tree.Link("inner/ok.txt", "in.txt");
  tree.Link("..", "inner/up");  // back up to the root: an endless tree
  tree.Link("missing", "dangling");

  HostDrive drive(tree.Root(), {});
  const auto names = ByName(*drive.ListDirectory({}));
  EXPECT_FALSE(names.count("OUT.TXT"));
  EXPECT_FALSE(names.count("OUTDIR"));
  EXPECT_FALSE(names.count("DANGLING"));
  ASSERT_TRUE(names.count("IN.TXT")) << "a link inside the root is followed";
  EXPECT_EQ(ReadAll(*drive.OpenRead({"IN.TXT"})), "ok");
  EXPECT_FALSE(ByName(*drive.ListDirectory({"INNER"})).count("UP"));

  const std::string secret = outside.Path("secret.txt");
  // A component is a single DOS name. A whole host path, a name with a slash in it, or ".." is
  // refused even where the host itself could resolve it.
  EXPECT_FALSE(drive.OpenRead({secret}));
  EXPECT_FALSE(drive.OpenRead({"OUT.TXT"}));
  EXPECT_FALSE(drive.OpenRead({"INNER/OK.TXT"}));
  EXPECT_FALSE(drive.OpenRead({"..", "SECRET.TXT"}));
  EXPECT_FALSE(drive.ListDirectory({"OUTDIR"}));
  // Writing through a name that a hidden host entry holds never follows it.
  EXPECT_FALSE(drive.Create({"OUT.TXT"}));
  EXPECT_EQ(outside.Read("secret.txt"), "secret");
}

TEST(HostDriveTest, WritesAndTheirFailures) {
  TempTree tree;
  tree.File("old.txt", "old contents");
  tree.File("ro.txt", "keep");
  tree.Mode("ro.txt", 0444);
  tree.Directory("dir");
  HostDrive drive(tree.Root(), {});

  {
    auto writer = drive.Create({"NEW.TXT"});
    ASSERT_TRUE(writer);
    // Write returns the number of bytes taken, and Commit sets the time passed to it, which the
    // listing shows afterwards.
    EXPECT_EQ(writer->Write(reinterpret_cast<const std::uint8_t*>("abc"), 3), 3);
    EXPECT_TRUE(writer->Commit({1990, 7, 4, 10, 20, 30}));
  }
  EXPECT_EQ(tree.Read("NEW.TXT"), "abc");
  EXPECT_EQ(ByName(*drive.ListDirectory({})).at("NEW.TXT").time, (DosTime{1990, 7, 4, 10, 20, 30}));

  {
    auto writer = drive.Create({"OLD.TXT"});  // the host's old.txt, replaced only at Commit
    ASSERT_TRUE(writer);
    writer->Write(reinterpret_cast<const std::uint8_t*>("partial"), 7);
  }
  // The writer went out of scope without a Commit, which gives the copy up. The seven bytes
  // written must show neither in the old file nor under a second name in capitals.
  EXPECT_EQ(tree.Read("old.txt"), "old contents") << "a writer given up leaves the old file";
  EXPECT_FALSE(tree.Exists("OLD.TXT"));

  // Four reasons for no writer: a read-only file, a directory of that name, a missing parent, and
  // a name that is not a DOS name.
  EXPECT_FALSE(drive.Create({"RO.TXT"}));
  EXPECT_FALSE(drive.Create({"DIR"}));
  EXPECT_FALSE(drive.Create({"NOPE", "X.TXT"}));
  EXPECT_FALSE(drive.Create({"NOT A DOS NAME"}));
  EXPECT_EQ(tree.Read("ro.txt"), "keep");

  EXPECT_EQ(drive.Delete({"RO.TXT"}), FileResult::AccessDenied);
  EXPECT_EQ(drive.Delete({"DIR"}), FileResult::AccessDenied);
  EXPECT_EQ(drive.Delete({"MISSING"}), FileResult::FileNotFound);
  EXPECT_EQ(drive.Delete({"NEW.TXT"}), FileResult::Done);
  EXPECT_FALSE(tree.Exists("NEW.TXT"));

  EXPECT_EQ(drive.MakeDirectory({"DIR", "SUB"}), FileResult::Done);
  // An existing parent is reached under its host name, dir, while the new directory takes the DOS
  // name exactly as given.
  EXPECT_TRUE(tree.Exists("dir/SUB"));
  // A name already taken is refused, whether a directory or a file holds it; only a missing parent
  // counts as a path not found.
  EXPECT_EQ(drive.MakeDirectory({"DIR", "SUB"}), FileResult::AccessDenied);
  EXPECT_EQ(drive.MakeDirectory({"RO.TXT"}), FileResult::AccessDenied);
  EXPECT_EQ(drive.MakeDirectory({"NOPE", "SUB"}), FileResult::PathNotFound);

  // A read-only file may still be given a new time, although Create and Delete refuse it.
  EXPECT_EQ(drive.SetStamp({"RO.TXT"}, {1989, 12, 25, 14, 30, 0}), FileResult::Done);
  EXPECT_EQ(ByName(*drive.ListDirectory({})).at("RO.TXT").time, (DosTime{1989, 12, 25, 14, 30, 0}));
  EXPECT_EQ(drive.SetStamp({"MISSING"}, {}), FileResult::FileNotFound);
  EXPECT_EQ(drive.SetStamp({"NOPE", "X"}, {}), FileResult::PathNotFound);
}

TEST(HostDriveTest, ClusterFiguresTellTheStoryOfTheBytes) {
  // Used and free agree in clusters and in bytes: to within a cluster where
  // the disk's clusters fit 16 bits, in proportion where they cannot.
  const struct {
    // The total and the free bytes are handed in directly, so the arithmetic is checked without a
    // real disk of that size.
    std::uint64_t total, free;
    std::uint16_t perCluster;
  } cases[] = {
      {10'000'000, 4'000'000, 1},                       // a small disk: sectors as clusters
      {102'745'280'512, 102'745'280'512 - 34'267'684'864, 4096},
      {1'000'000'000'000, 1'000'000'000'000, 32768},    // all free
      {4'000'000'000'000, 1'000'000'000'000, 32768},    // past what 16 bits hold
      {8'000'000, 9'000'000, 1},                        // free read after total grew
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.total);
    // The cluster grows by doubling until the count fits 16 bits. For the second disk, clusters of
    // 2048 sectors would make about 97985 of them, too many; with 4096 sectors, or 2 MiB, there
    // are about 48992.
    const ClusterFigures f = HostClusterFigures({c.total, c.free});
    EXPECT_EQ(f.bytesPerSector, 512);
    EXPECT_EQ(f.sectorsPerCluster, c.perCluster);
    EXPECT_LE(f.freeClusters, f.totalClusters);
    // Free space beyond the total is capped at the total, so the last case expects every cluster
    // to be free.
    const double cluster = f.sectorsPerCluster * 512.0, free = static_cast<double>(std::min(c.free, c.total));
    const double share = free / static_cast<double>(c.total);
    // The free share may be off by one cluster at most. For the disk of 4 TB with a quarter free,
    // 65535 clusters in all mean about 16384 free ones.
    EXPECT_NEAR(static_cast<double>(f.freeClusters) / f.totalClusters, share, 1.0 / f.totalClusters);
    if (c.total / cluster <= 65535) {
      EXPECT_NEAR(f.totalClusters * cluster, static_cast<double>(c.total), cluster);
      EXPECT_NEAR(f.freeClusters * cluster, free, cluster);
    } else {
      // 4 TB in clusters of 16 MiB would need about 238418, so the count is pinned at its largest
      // value and the byte sizes no longer add up; only the proportion holds.
      EXPECT_EQ(f.totalClusters, 65535);
    }
  }
}

TEST(HostDriveTest, FiguresOfTheHostDisk) {
  TempTree tree;
  HostDrive drive(tree.Root(), {});
  const ClusterFigures f = drive.Figures();
  // A power of two has a single bit set, and subtracting one clears it and sets those below: 8 & 7
  // is 0, while 6 & 5 is 4.
  EXPECT_EQ(f.sectorsPerCluster & (f.sectorsPerCluster - 1), 0) << "a power of two";
  EXPECT_LE(f.freeClusters, f.totalClusters);
  // 0xF8 is the FAT media byte of a fixed disk and 0xF0 that of a removable one; the drive's
  // removable setting decides between them.
  EXPECT_EQ(drive.MediaByte(), 0xF8);
  EXPECT_EQ(HostDrive(tree.Root(), {.removable = true, .label = {}}).MediaByte(), 0xF0);
  EXPECT_EQ(drive.VolumeLabel(), std::nullopt);
  // The label is put in capitals and padded with spaces to the eleven characters of a FAT volume
  // label: six letters and five spaces.
  EXPECT_EQ(HostDrive(tree.Root(), {.removable = false, .label = "Backup"}).VolumeLabel(), "BACKUP     ");
}

TEST(HostDriveTest, AVanishedRootIsADriveNotReady) {
  auto tree = std::make_unique<TempTree>();
  tree->Directory("medium");
  HostDrive drive(tree->Path("medium"), {.removable = true, .label = {}});
  drive.Flush();  // nothing written: nothing to store
  auto writer = drive.Create({"COPY.TXT"});
  ASSERT_TRUE(writer);
  ASSERT_TRUE(writer->Commit({1990, 7, 4, 10, 20, 30}));
  tree->Remove("medium");
  // Taken out before it was flushed: what was written cannot be vouched
  // for, however often the flush is tried, until the next medium.
  EXPECT_EQ(DeviceErrorOf([&] { drive.Flush(); }), DosError::DiskNotReady);
  tree->Directory("medium");
  // A file of the same name does not make good the one that was lost. The drive holds on to the
  // failure and does not merely check that the path exists again.
  tree->File("medium/COPY.TXT", "a file of that name on the medium put back");
  EXPECT_EQ(DeviceErrorOf([&] { drive.Flush(); }), DosError::DiskNotReady);
  // Only this step lets go of the earlier loss, after which Flush has nothing to answer for.
  drive.NextMedium();
  EXPECT_EQ(DeviceErrorOf([&] { drive.Flush(); }), std::nullopt);
  tree->Remove("medium");
  for (const auto& touch : std::vector<std::function<void()>>{
           [&] { drive.ListDirectory({}); }, [&] { drive.Figures(); }, [&] { drive.MediaByte(); }}) {
    try {
      touch();
      // Without this a call that raises nothing would pass unnoticed, since the check stands in
      // the catch block.
      ADD_FAILURE() << "no error raised";
    } catch (const DeviceError& e) {
      EXPECT_EQ(e.error, DosError::DiskNotReady);
    }
  }
}

// An empty file written under the name, whole.
bool CommitEmpty(HostDrive& drive, const std::string& name) {
  auto writer = drive.Create({name});
  // False when the drive refuses the name or the commit. A DeviceError passes through, so callers
  // that expect one wrap the call in DeviceErrorOf.
  return writer && writer->Commit({1990, 7, 4, 10, 20, 30});
}

TEST(HostDriveTest, ARootReplacedWithinACommandStepGetsNothingMoreOfTheOldOne) {
  TempTree tree;
  tree.Directory("medium");
  HostDrive drive(tree.Path("medium"), {});
  drive.BeginCommand();
  const auto copy = [&](const std::string& name) { return CommitEmpty(drive, name); };
  ASSERT_TRUE(copy("FIRST.TXT"));
  ASSERT_TRUE(drive.ListEntry({}, "FIRST.TXT")->size() == 1u);
  // Another program moves the directory away and makes a new one at its
  // path, between two files of one Copy: the rest go into the new one.
  ASSERT_EQ(std::rename(tree.Path("medium").c_str(), tree.Path("old").c_str()), 0);
  tree.Directory("medium");
  EXPECT_TRUE(drive.ListEntry({}, "FIRST.TXT")->empty()) << "the new directory holds no such file";
  ASSERT_TRUE(copy("SECOND.TXT"));
  EXPECT_TRUE(tree.Exists("medium/SECOND.TXT"));
  EXPECT_FALSE(tree.Exists("old/SECOND.TXT"));
  EXPECT_EQ(Names(*drive.ListDirectory({})), (std::vector<std::string>{"SECOND.TXT"}));
  // Removed and not put back: the drive is not ready, nothing is written
  // into the directory that went.
  ASSERT_EQ(std::rename(tree.Path("medium").c_str(), tree.Path("older").c_str()), 0);
  EXPECT_EQ(DeviceErrorOf([&] { copy("THIRD.TXT"); }), DosError::DiskNotReady);
  EXPECT_FALSE(tree.Exists("older/THIRD.TXT"));
  EXPECT_EQ(DeviceErrorOf([&] { drive.Flush(); }), DosError::DiskNotReady) << "gone before its files were stored";
  // The file is still whole in the directory that was moved. The Flush fails because the drive can
  // no longer reach it by the root's path, not because the file was lost.
  EXPECT_TRUE(tree.Exists("older/SECOND.TXT"));
}

TEST(HostDriveTest, EachFileOfATransferFindsTheRootAndItsFolderAsTheyNowStand) {
  // The steps of one file (is the target there, write it, name it) look at
  // the root once; the next file looks again.
  TempTree tree;
  tree.Directory("medium");
  HostDrive drive(tree.Path("medium"), {});
  drive.BeginCommand();
  // Does what a transfer does for one file and reports whether each step saw what it should:
  // absent before, written, and listed afterwards. The results are kept in variables so that
  // EndSteps runs whichever step fails.
  const auto file = [&](const std::string& name) {
    drive.BeginSteps();
    const bool absent = drive.ListEntry({}, name)->empty();
    const bool copied = CommitEmpty(drive, name);
    const bool listed = drive.ListEntry({}, name)->size() == 1u;
    drive.EndSteps();
    return absent && copied && listed;
  };
  ASSERT_TRUE(file("FIRST.TXT"));
  ASSERT_TRUE(file("SECOND.TXT"));
  ASSERT_EQ(std::rename(tree.Path("medium").c_str(), tree.Path("old").c_str()), 0);
  tree.Directory("medium");
  // The root was replaced between two files, so BeginSteps must lead to a fresh look at the path.
  // If the old directory were still in use, THIRD.TXT would appear under old.
  ASSERT_TRUE(file("THIRD.TXT"));
  EXPECT_TRUE(tree.Exists("medium/THIRD.TXT"));
  EXPECT_FALSE(tree.Exists("old/THIRD.TXT"));
  // A file another program puts there a tick later shows to the next file,
  // beside the drive's own.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  tree.File("medium/theirs.txt", "theirs");
  drive.BeginSteps();
  // The order is compared too: the host name THIRD.TXT, in capitals, sorts before theirs.txt.
  EXPECT_EQ(Names(*drive.ListDirectory({})), (std::vector<std::string>{"THIRD.TXT", "THEIRS.TXT"}));
  drive.EndSteps();
  ASSERT_EQ(std::rename(tree.Path("medium").c_str(), tree.Path("older").c_str()), 0);
  drive.BeginSteps();
  // BeginSteps comes before the look at the root, so the loss shows in the first step of the file,
  // before anything is written into the directory that was moved.
  EXPECT_EQ(DeviceErrorOf([&] { CommitEmpty(drive, "FOURTH.TXT"); }), DosError::DiskNotReady);
  drive.EndSteps();
  EXPECT_FALSE(tree.Exists("older/FOURTH.TXT"));
}

TEST(HostDriveTest, ARootWhoseParentIsReplacedIsLeftWithinATick) {
  // Moving the parent leaves the root's own times as they were: the path is
  // looked at again once a tick has passed all the same.
  TempTree tree;
  tree.Directory("stick/medium");
  HostDrive drive(tree.Path("stick/medium"), {});
  drive.BeginCommand();
  const auto copy = [&](const std::string& name) { return CommitEmpty(drive, name); };
  ASSERT_TRUE(copy("FIRST.TXT"));
  ASSERT_EQ(std::rename(tree.Path("stick").c_str(), tree.Path("old").c_str()), 0);
  tree.Directory("stick/medium");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(copy("SECOND.TXT"));
  // Both places are checked, since a drive still using the old directory would also report
  // success, with the file under old/medium.
  EXPECT_TRUE(tree.Exists("stick/medium/SECOND.TXT"));
  EXPECT_FALSE(tree.Exists("old/medium/SECOND.TXT"));
}

// Whether the file's data still waits in memory for blocks of its own.
bool WaitsForTheDisk(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  // A file that cannot be opened counts as still waiting, so a caller that polls goes on and does
  // not take it for stored.
  if (fd < 0) return true;
  // The fiemap header is followed directly by its extents, so one aligned buffer holds the header
  // and room for four. It starts zeroed, which leaves the flags empty: the query then does not ask
  // for a sync, which would itself bring about what is being measured.
  alignas(fiemap) char buffer[sizeof(fiemap) + 4 * sizeof(fiemap_extent)] = {};
  auto* map = reinterpret_cast<fiemap*>(buffer);
  map->fm_length = FIEMAP_MAX_OFFSET;
  map->fm_extent_count = 4;
  const bool mapped = ioctl(fd, FS_IOC_FIEMAP, map) == 0;
  close(fd);
  // Blocks given only on paper carry the DELALLOC flag, and a file may also have no extents yet.
  // Only the first extent is looked at, which is enough for the files of 4096 bytes written here.
  return !mapped || map->fm_mapped_extents == 0 || (map->fm_extents[0].fe_flags & FIEMAP_EXTENT_DELALLOC) != 0;
}

TEST(HostDriveTest, ManyCopiesGoToTheDiskWhileTheNextAreWrittenAndAllAtTheFlush) {
  TempTree tree;
  const std::string probe = tree.Path("probe");
  std::ofstream(probe) << std::string(4096, 'p');
  // Where blocks are given out as the data is written, a file looks stored from the start and the
  // checks below would prove nothing.
  if (!WaitsForTheDisk(probe)) GTEST_SKIP() << "this file system allocates blocks at once";
  HostDrive drive(tree.Root(), {});
  drive.BeginCommand();
  const std::string text(4096, 'k');
  const auto copy = [&](int n) {
    char name[16];
    // Three digits keep the names at eight characters or fewer before the dot and in order, from
    // F000.TXT to F119.TXT.
    std::snprintf(name, sizeof name, "F%03d.TXT", n);
    auto writer = drive.Create({name});
    return writer && writer->Write(Bytes(text), text.size()) == static_cast<long>(text.size()) &&
           writer->Commit({1990, 7, 4, 10, 20, 30});
  };
  for (int n = 0; n < 100; ++n) ASSERT_TRUE(copy(n)) << n;
  // The first files are stored long before the host would store them by
  // itself (half a minute on), with no flush asked for.
  bool stored = false;
  // Looks every 20 milliseconds, up to 250 times, so it waits about five seconds at most. That is
  // far less than the host's own delay, so a file found stored was stored at the drive's request.
  for (int wait = 0; wait < 250 && !stored; ++wait) {
    stored = !WaitsForTheDisk(tree.Path("F000.TXT"));
    if (!stored) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(stored);
  for (int n = 100; n < 120; ++n) ASSERT_TRUE(copy(n)) << n;
  EXPECT_EQ(DeviceErrorOf([&] { drive.Flush(); }), std::nullopt);
  // The last file written is the one most likely to be waiting still, so it is the one checked
  // after the Flush.
  EXPECT_FALSE(WaitsForTheDisk(tree.Path("F119.TXT")));
  EXPECT_EQ(tree.Read("F119.TXT"), text);
}

TEST(HostDriveTest, UnreadableDirectoriesAndVanishedFiles) {
  TempTree tree;
  tree.Directory("closed");
  tree.File("closed/inside.txt");
  tree.Mode("closed", 0);
  tree.File("gone.txt");
  HostDrive drive(tree.Root(), {});
  // Mode 0 does not keep root out, so this part runs without privileges. The number returned names
  // the step that failed, and 0 means that all of them held.
  const int result = AsUnprivileged([&] {
    if (drive.ListDirectory({"CLOSED"})) return 1;
    if (drive.OpenRead({"CLOSED", "INSIDE.TXT"})) return 2;
    if (!ByName(*drive.ListDirectory({})).count("CLOSED")) return 3;  // it is still there
    return 0;
  });
  EXPECT_EQ(result, 0);

  // Listed before it is removed, so the drive has already given the file a name. That name must
  // then lead to no file, not to an error raised from what the drive remembers.
  ASSERT_TRUE(ByName(*drive.ListDirectory({})).count("GONE.TXT"));
  tree.Remove("gone.txt");
  EXPECT_FALSE(drive.OpenRead({"GONE.TXT"}));
  EXPECT_EQ(drive.SetStamp({"GONE.TXT"}, {}), FileResult::FileNotFound);
}

TEST(HostDriveTest, ThousandsOfEntries) {
  TempTree tree;
  for (int i = 0; i < 3000; ++i) tree.File("a file with a long name " + std::to_string(i) + ".txt");
  HostDrive drive(tree.Root(), {});
  const auto names = Names(*drive.ListDirectory({}));
  // All 3000 names reduce to the same first letters, so the numbers alone tell them apart. A tail
  // such as ~3000 takes five of the eight characters and leaves three for the letters.
  ASSERT_EQ(names.size(), 3000u);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 3000u);
  // Twelve characters are eight for the name, the dot and three for the extension.
  for (const std::string& name : names) EXPECT_LE(name.size(), 12u) << name;
}

TEST(HostDriveTest, DosPathOfAHostDirectory) {
  TempTree tree;
  tree.Directory("src/Long Directory/x");
  HostDrive drive(tree.Root(), {});
  // Takes host names, one for each component, and gives the alias of each within its own
  // directory. One component that does not exist makes the whole answer empty, with no partial
  // path.
  EXPECT_EQ(drive.DosPathOf({"src", "Long Directory", "x"}), (DosPath{"SRC", "LONGDI~1", "X"}));
  EXPECT_EQ(drive.DosPathOf({"src", "none"}), std::nullopt);
}

}  // namespace

namespace {

TEST(HostDriveTest, NamesStayOnTheirFilesUntilTheNextCommand) {
  TempTree tree;
  for (int i = 0; i < 3; ++i) tree.File("longname_" + std::to_string(i) + ".txt", std::to_string(i));
  tree.File("readme.txt", "lower");
  HostDrive drive(tree.Root(), {});
  const auto text = [&](const std::string& name) {
    std::unique_ptr<FileReader> reader = drive.OpenRead({name});
    return reader ? ReadAll(*reader) : std::string("(none)");
  };
  // This first listing fixes the names for the command: numbers 1 to 3 go to the files ending in
  // 0, 1 and 2, and readme.txt becomes README.TXT.
  ASSERT_EQ(Names(*drive.ListDirectory({})).size(), 4u);
  ASSERT_EQ(text("LONGNA~1.TXT"), "0");

  // Changes by others in the middle of a command.
  tree.Remove("longname_0.txt");
  tree.File("longname_9.txt", "9");
  tree.File("README.TXT", "upper");
  // The number of the removed file is not handed on, so number 1 leads nowhere and the newcomer
  // gets 4. The host's README.TXT would have the better claim to that name but comes too late for
  // this command, so it becomes README~1.TXT.
  const std::map<std::string, std::string> during = {
      {"LONGNA~1.TXT", "(none)"}, {"LONGNA~2.TXT", "1"},     {"LONGNA~3.TXT", "2"},
      {"LONGNA~4.TXT", "9"},      {"README.TXT", "lower"}, {"README~1.TXT", "upper"}};
  for (const auto& [name, expected] : during) EXPECT_EQ(text(name), expected) << name;
  std::vector<std::string> listed = Names(*drive.ListDirectory({}));
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"LONGNA~2.TXT", "LONGNA~3.TXT", "LONGNA~4.TXT", "README.TXT",
                                              "README~1.TXT"}));

  // The next command names the folder as it now stands, as any drive over it would.
  drive.BeginCommand();
  std::vector<std::string> after = Names(*drive.ListDirectory({}));
  // A drive made just now remembers nothing, so its listing shows what the names should be without
  // any history.
  std::vector<std::string> fresh = Names(*HostDrive(tree.Root(), {}).ListDirectory({}));
  EXPECT_EQ(after, fresh);
  // Numbered anew, the files ending in 1, 2 and 9 move up to 1, 2 and 3, and README.TXT goes to
  // the host file of exactly that name. The same alias can thus mean another file in the next
  // command.
  const std::map<std::string, std::string> next = {
      {"LONGNA~1.TXT", "1"}, {"LONGNA~2.TXT", "2"}, {"LONGNA~3.TXT", "9"}, {"README.TXT", "upper"},
      {"README~1.TXT", "lower"}};
  for (const auto& [name, expected] : next) EXPECT_EQ(text(name), expected) << name;
}

}  // namespace

namespace {


// Reads the directory straight from the host, so it also shows temporary files that the drive
// hides. The order of the iterator is not specified, hence the sort.
std::vector<std::string> HostNames(const TempTree& tree) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(tree.Root())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(HostDriveTest, AReaderReadsToTheEndOfTheFileAsItStandsWhenRead) {
  TempTree tree;
  const std::size_t chunk = 128 * 1024;  // the host layer's reads
  // The sizes lie around the read size: nothing, less than one read, exactly one, and two with 5
  // bytes over. An exact multiple is where an end of file is easily missed or found too early.
  for (const std::size_t size : {std::size_t{0}, std::size_t{1000}, chunk, 2 * chunk + 5}) {
    tree.File("f.txt", std::string(size, 'a'));
    HostDrive drive(tree.Root(), {});
    auto reader = drive.OpenRead({"F.TXT"});
    ASSERT_TRUE(reader);
    EXPECT_EQ(ReadAll(*reader).size(), size);
  }
  // Grown between the opening and the reading: all of it.
  tree.File("f.txt", std::string(1000, 'b'));
  HostDrive drive(tree.Root(), {});
  auto reader = drive.OpenRead({"F.TXT"});
  ASSERT_TRUE(reader);
  // The stream is a temporary that closes at the end of this statement, so the 500 bytes are in
  // the file before the reader goes on. It must deliver 1500 bytes, not the 1000 there were at the
  // opening.
  std::ofstream(tree.Path("f.txt"), std::ios::app) << std::string(500, 'c');
  EXPECT_EQ(ReadAll(*reader), std::string(1000, 'b') + std::string(500, 'c'));
}

TEST(HostDriveTest, ACopyTakesItsNameOnlyWhenWhole) {
  TempTree tree;
  tree.File("old.txt", "old contents");
  tree.Mode("old.txt", 0640);
  HostDrive drive(tree.Root(), {});
  const std::string big(300 * 1024, 'n');  // more than the drive holds back before writing

  {
    auto writer = drive.Create({"OLD.TXT"});
    ASSERT_TRUE(writer);
    ASSERT_EQ(writer->Write(Bytes(big), big.size()), static_cast<long>(big.size()));
    // Meanwhile the old file stands whole and the one being written is nowhere
    // shown: it has no name yet, or a hidden temporary one.
    EXPECT_EQ(tree.Read("old.txt"), "old contents");
    const std::vector<std::string> during = HostNames(tree);
    // Either form is accepted, as it depends on the file system whether a file can be written
    // without a name. The temporary one sorts first because of its leading dot.
    EXPECT_TRUE(during == std::vector<std::string>{"old.txt"} ||
                (during.size() == 2 && during[0].starts_with(".~korvane.") && during[1] == "old.txt"))
        << during.size();
    // Whatever the host holds meanwhile, the drive lists the old file alone.
    EXPECT_EQ(Names(*drive.ListDirectory({})), std::vector<std::string>{"OLD.TXT"});
    auto fresh = drive.Create({"NEW.TXT"});
    ASSERT_TRUE(fresh);
    fresh->Write(Bytes(big), big.size());
    EXPECT_FALSE(tree.Exists("NEW.TXT"));
    // Both given up: the old file stays, the new one never was, nothing is left.
  }
  EXPECT_EQ(tree.Read("old.txt"), "old contents");
  EXPECT_EQ(HostNames(tree), std::vector<std::string>{"old.txt"});

  {
    auto writer = drive.Create({"OLD.TXT"});
    ASSERT_TRUE(writer);
    ASSERT_EQ(writer->Write(Bytes(big), big.size()), static_cast<long>(big.size()));
    ASSERT_TRUE(writer->Commit({1991, 2, 3, 4, 5, 6}));
  }
  EXPECT_EQ(tree.Read("old.txt"), big) << "replaced under its own host name";
  EXPECT_EQ(HostNames(tree), std::vector<std::string>{"old.txt"});
  // The replacement keeps the mode of the file it replaces, here 0640, and does not take that of a
  // newly made one.
  EXPECT_EQ(std::filesystem::status(tree.Path("old.txt")).permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0640));
  EXPECT_EQ(ByName(*drive.ListDirectory({})).at("OLD.TXT").time, (DosTime{1991, 2, 3, 4, 5, 6}));
  drive.Flush();

  // A file written in place (a log) shows under its name from the start.
  auto log = drive.CreateKept({"LOG.TXT"});
  ASSERT_TRUE(log);
  EXPECT_TRUE(tree.Exists("LOG.TXT"));
  ASSERT_TRUE(log->Commit({1991, 2, 3, 4, 5, 6}));
}

TEST(HostDriveTest, ALogClosedAsTheProgramEndsOnASignalIsLeftToTheKernel) {
  // The folder moved away after the close: a Flush that goes to store the
  // log fails to find it, one that leaves the log alone has nothing to do.
  for (const bool signalled : {false, true}) {
    SCOPED_TRACE(signalled ? "on a signal" : "at a command's end");
    TempTree tree;
    tree.Directory("home");
    HostDrive drive(tree.Path("home"), {});
    auto log = drive.CreateKept({"KORVANE.ERR"});
    ASSERT_TRUE(log);
    const std::string line = "Error copying C:\\ONE.DAT\r\n";
    ASSERT_EQ(log->Write(Bytes(line), line.size()), static_cast<long>(line.size()));
    // The request stands before the Commit, which still succeeds; what changes is that the drive
    // no longer takes on the storing of the log. The checks from here to ClearStopRequest are
    // EXPECTs, since an ASSERT would return with the request still set.
    if (signalled) RequestStop(SIGTERM);
    EXPECT_TRUE(log->Commit({1991, 2, 3, 4, 5, 6}));
    log.reset();
    std::filesystem::rename(tree.Path("home"), tree.Path("moved"));
    if (signalled) {
      EXPECT_NO_THROW(drive.Flush());
    } else {
      EXPECT_THROW(drive.Flush(), DeviceError);
    }
    // The request outlives the drive, so it is cleared here before the next test can see it.
    ClearStopRequest();
    EXPECT_EQ(tree.Read("moved/KORVANE.ERR"), line);
  }
}

TEST(HostDriveTest, TemporaryFilesLeftByAKilledRunAreNeverShown) {
  TempTree tree;
  tree.File(".~korvane.4242.0000abcd", "half a copy");
  tree.File(".~korvane.x", "");
  tree.File(".hidden", "a dot-file of the user");
  tree.Directory("sub");
  tree.File("sub/.~korvane.7.00000001", "half a copy");
  HostDrive drive(tree.Root(), {});
  // The prefix .~korvane. is what hides a file, whatever follows it. Other dot-files are listed,
  // here .hidden as HIDDEN~1.
  EXPECT_EQ(Names(*drive.ListDirectory({})), (std::vector<std::string>{"HIDDEN~1", "SUB"}));
  EXPECT_EQ(Names(*drive.ListDirectory({"SUB"})), (std::vector<std::string>{".", ".."}));
  // Leaving the files out of the listing is not enough: they must not be reachable by an alias
  // either. These are names that the usual shortening might give them, with the dot and tilde
  // dropped or replaced.
  for (const char* alias : {"KORVAN~1", "KORVAN~1.X", "_KORVA~1.X", "_KORVA~1"}) {
    EXPECT_EQ(drive.ListEntry({}, alias)->size(), 0u) << alias;
    EXPECT_FALSE(drive.OpenRead({alias})) << alias;
  }
}

}  // namespace

namespace {

TEST(HostDriveTest, ALookupOfOneNameLeavesTheAliasesAsTheListingGivesThem) {
  // Looking up README.TXT reads only its case variants; the alias of the
  // other variant among them is not the one the whole directory gives it.
  TempTree tree;
  tree.File("Readme.txt", "first");
  tree.File("readme long.txt", "long");
  tree.File("readme.txt", "second");
  HostDrive drive(tree.Root(), {});
  // This lookup comes first on purpose. It sees Readme.txt and readme.txt but not "readme
  // long.txt", so number 1 would seem free for readme.txt.
  ASSERT_TRUE(drive.OpenRead({"README.TXT"}));
  EXPECT_EQ(Names(*drive.ListDirectory({})), Names(*HostDrive(tree.Root(), {}).ListDirectory({})));
  // In host order Readme.txt takes README.TXT, "readme long.txt" gets number 1, as a space sorts
  // before a dot, and readme.txt gets number 2. Numbers kept from the lookup above would swap the
  // last two.
  EXPECT_EQ(ReadAll(*drive.OpenRead({"README~1.TXT"})), "long");
  EXPECT_EQ(ReadAll(*drive.OpenRead({"README~2.TXT"})), "second");
}

}  // namespace

namespace {

TEST(HostDriveTest, ANewCopyNeverReplacesAnEntryThatCameMeanwhile) {
  // Where the file system lacks the rename that refuses to replace, a hard
  // link stands in; where it lacks hard links too, a look before the rename.
  const struct {
    const char* what;
    // The system calls that are made to fail, each with the error it then returns. Refusing one
    // pushes the drive on to its next way of naming a finished file.
    std::vector<std::pair<long, int>> refused;
  } cases[] = {
      {"file of no name", {}},
      {"temporary name, rename that refuses to replace", {{SYS_linkat, EPERM}}},
      {"hard link", {{SYS_renameat2, EINVAL}}},
      {"look, then rename", {{SYS_renameat2, EINVAL}, {SYS_linkat, EPERM}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree outside, tree;
    outside.File("far.txt", "far");
    tree.File("old.txt", "old");
    const int result = WithCallsRefused(c.refused, [&] {
      HostDrive drive(tree.Root(), {});
      const auto write = [&](const std::string& name, const std::string& text) {
        std::unique_ptr<FileWriter> writer = drive.Create({name});
        // A short write drops the writer, so the caller sees it as no writer at all and returns 1.
        if (writer && writer->Write(Bytes(text), text.size()) != static_cast<long>(text.size())) writer.reset();
        return writer;
      };
      // OLD.TXT exists when its writer is made and may be replaced; the other three names are free
      // at that moment. What Create found then decides whether Commit may replace an entry.
      std::unique_ptr<FileWriter> fresh = write("NEW.TXT", "new"), replacing = write("OLD.TXT", "replaced");
      std::unique_ptr<FileWriter> late = write("LATE.TXT", "ours"), race = write("RACE.TXT", "ours");
      if (!fresh || !replacing || !late || !race) return 1;
      if (!fresh->Commit({1990, 1, 1, 0, 0, 0}) || !replacing->Commit({1990, 1, 1, 0, 0, 0})) return 2;
      // Entries that came while the copies were written: a link out, a file.
      tree.Link(outside.Path("far.txt"), "LATE.TXT");
      tree.File("RACE.TXT", "theirs");
      // Both commits have to fail. Following the link would overwrite far.txt outside the root,
      // and a plain rename would replace the file that the other program wrote.
      if (late->Commit({1990, 1, 1, 0, 0, 0}) || race->Commit({1990, 1, 1, 0, 0, 0})) return 3;
      return 0;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(tree.Read("NEW.TXT"), "new");
    EXPECT_EQ(tree.Read("old.txt"), "replaced");
    EXPECT_EQ(tree.Read("RACE.TXT"), "theirs");
    EXPECT_EQ(outside.Read("far.txt"), "far");
    // The two copies that failed leave no temporary file behind, and LATE.TXT is still the link
    // that was put there.
    EXPECT_EQ(HostNames(tree), (std::vector<std::string>{"LATE.TXT", "NEW.TXT", "RACE.TXT", "old.txt"}));
  }
}

}  // namespace

TEST(HostDriveTest, ManyCopiesThatCannotBeStoredAreNeverReportedStored) {
  // Past the count where files are known by their directories alone, a
  // failed sync still fails every flush after it: a Move keeps its sources.
  TempTree tree;
  const int result = WithCallsRefused({{SYS_syncfs, EIO}, {SYS_fsync, EIO}}, [&] {
    // Made inside the call, so the drive's attempts to sync, of the whole file system or of single
    // files, meet the refusal.
    HostDrive drive(tree.Root(), {});
    drive.BeginCommand();
    for (int n = 0; n < 100; ++n)
      if (!CommitEmpty(drive, "F" + std::to_string(n) + ".TXT")) return 1;
    // A result of 2 means the first Flush did not report the fault, and 3 that the second one did
    // not. A caller that tries again must not take the second answer for success.
    if (DeviceErrorOf([&] { drive.Flush(); }) != DosError::DeviceFault) return 2;
    return DeviceErrorOf([&] { drive.Flush(); }) == DosError::DeviceFault ? 0 : 3;
  });
  EXPECT_EQ(result, 0);
}
