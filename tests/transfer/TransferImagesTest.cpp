// Whole Copy and Move runs over FAT images, checked with mtools and dosfstools.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <set>
#include <sstream>

#include "fat/FatFormat.h"
#include "support/ImageFixture.h"
#include "support/TransferRig.h"
#include "support/ImageMount.h"

namespace {

namespace fs = std::filesystem;

// The stamp stays text in the layout 45 sets, so its first ten characters and the five from
// position 11 can be compared directly with the date and time mdir lists.
struct SourceFile {
  std::string relative;  // below the drive's root
  std::size_t size;
  std::string stamp;  // local "YYYY-MM-DD HH:MM"
};

// Lists and target directories hold bare names, so a file from SRC/LIB/ is looked up on a diskette
// by its last component alone.
std::string NameOf(const std::string& relative) { return fs::path(relative).filename().string(); }

// What mdir lists in a directory of an image that fsck.fat -n finds sound.
std::vector<MdirEntry> CheckedListing(const std::string& image, const std::string& directory = "::") {
  const ToolResult check = CheckImage(image);
  // A damaged image is recorded but does not end the test, so the caller still gets the listing
  // and can report what is on it.
  EXPECT_EQ(check.status, 0) << image << "\n" << check.output;
  return Mdir(image, directory);
}

// Whole seconds only. The zeroed struct makes a failed stat return 0 besides recording the
// failure.
std::time_t HostModified(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mtime;
}

}  // namespace

TEST(TransferImagesTest, CopyOfAHostTreeSpansA144MSetEachFileOnExactlyOneDiskette) {
  TransferRig rig;
  rig.AddHostDrive('H');
  rig.AddHostDrive('C');
  rig.AddImageSet('A', "1.44M");
  std::vector<SourceFile> files;
  const char* const directories[] = {"", "DOCS/", "SRC/", "SRC/LIB/"};
  const std::size_t sizes[] = {400000, 310000, 250000, 199999, 150001, 120000, 90000, 65536,
                               40000,  20000,  8192,   4097,   2048,   513,    100,   0};
  // n runs on over both loops, from 0 to 31, so the two files of one size still differ in name,
  // directory and stamp.
  int n = 0;
  for (const std::size_t size : sizes) {
    for (int copy = 0; copy < 2; ++copy, ++n) {
      char stamp[32];
      // The remainders keep each field valid, and no day passes 28, which every month has. For n =
      // 31 this gives 1993-08-04 07:37.
      std::snprintf(stamp, sizeof stamp, "1993-%02d-%02d %02d:%02d", 1 + n % 12, 1 + n % 28, n % 24, (7 * n) % 60);
      // The number makes every name unique even without its directory, which matters because all
      // the files end up together in SAVE. The first four are F0.BIN, DOCS/F1.BIN, SRC/F2.BIN and
      // SRC/LIB/F3.BIN.
      files.push_back({std::string(directories[n % 4]) + "F" + std::to_string(n) + ".BIN", size, stamp});
    }
  }
  std::vector<std::string> names;
  std::size_t total = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Seeding from the index lets the check at the end rebuild the expected bytes instead of
    // keeping them all.
    const std::vector<std::uint8_t> bytes = PatternBytes(files[i].size, static_cast<unsigned>(i + 1));
    rig.AddFile('C', files[i].relative, std::string(bytes.begin(), bytes.end()), files[i].stamp);
    names.push_back(NameOf(files[i].relative));
    total += files[i].size;
  }
  // The sizes add up to 1660486, twice over 3320972, against 2915328 for the limit here. This
  // guards the premise of three diskettes should someone change the sizes.
  ASSERT_GT(total, 2 * 1457664u);
  // The list gives names without directories, although the files lie in four different ones below
  // C.
  rig.AddFile('H', "ALL.LST", ListText(names));
  Answers answers;
  answers.list = "ALL.LST";
  answers.drives = "CQ";
  // The directory is made again on every fresh diskette.
  answers.directory = "SAVE";
  answers.create = "y";
  // One key press for each change of diskette: from 1 to 2 and from 2 to 3.
  answers.after = {Key::Space, Key::Space};
  rig.Run(1, DialogueKeys(answers));

  // An error would be a second line, as in the Move test below, so a single line means that none
  // was logged.
  EXPECT_EQ(rig.LogLines().size(), 1u);
  EXPECT_FALSE(fs::exists(rig.Member('A', 4)));
  // Counting by name over all three diskettes shows a file written twice as a 2, and a lost or
  // stray one in the size of the map.
  std::map<std::string, int> diskettesHolding;
  std::map<std::string, MdirEntry> listed;
  for (int member = 1; member <= 3; ++member) {
    const std::string image = rig.Member('A', member).string();
    SCOPED_TRACE(image);
    const std::vector<MdirEntry> root = CheckedListing(image);
    // Fatal, because root[0] is read next. One entry also proves that no file landed beside SAVE.
    ASSERT_EQ(root.size(), 1u);
    EXPECT_EQ(root[0].name, "SAVE");
    EXPECT_TRUE(root[0].directory);
    for (const MdirEntry& entry : Mdir(image, "::/SAVE")) {
      ++diskettesHolding[entry.name];
      listed[entry.name] = entry;
    }
  }
  ASSERT_EQ(diskettesHolding.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string name = NameOf(files[i].relative);
    SCOPED_TRACE(name);
    EXPECT_EQ(diskettesHolding[name], 1);
    EXPECT_EQ(listed[name].date, files[i].stamp.substr(0, 10));
    EXPECT_EQ(listed[name].time, files[i].stamp.substr(11, 5));
    // Zero stands for no record of the file. If there are several records the last one wins, and
    // the assertion stops the test before 0 could be used as a diskette number.
    int member = 0;
    for (const TransferRig::Created& created : rig.CreatedOn('A')) {
      if (created.file == "A:\\SAVE\\" + name) member = created.medium;
    }
    ASSERT_NE(member, 0);
    EXPECT_EQ(Mtype(rig.Member('A', member).string(), "::/SAVE/" + name),
              PatternBytes(files[i].size, static_cast<unsigned>(i + 1)));
  }
  // The sources of a Copy stay.
  for (const SourceFile& file : files) EXPECT_TRUE(fs::exists(rig.Root('C') / file.relative));
}

TEST(TransferImagesTest, MoveFromAnImageLeavesItCleanAndKeepsOnlyTheSourcesNotCopied) {
  TransferRig rig;
  rig.AddHostDrive('H');
  rig.AddHostDrive('T');
  const fs::path image = rig.temp / "source.img";
  ASSERT_EQ(RunTool("mformat -C -f 1440 -i " + ShellQuote(image.string()) + " ::").status, 0);
  const std::vector<std::pair<std::string, std::size_t>> files = {
      {"X1.DAT", 300000}, {"X2.DAT", 4096}, {"X3.DAT", 70000}, {"X4.DAT", 1}, {"X5.DAT", 123457}};
  const fs::path staging = rig.temp / "staging";
  fs::create_directories(staging);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const fs::path host = staging / files[i].first;
    WriteHostFile(host.string(), PatternBytes(files[i].second, static_cast<unsigned>(50 + i)));
    // FAT keeps modification times in steps of two seconds. The step of 40 days is an even number
    // of seconds too, so every time survives the image unrounded and can be compared exactly at
    // the end.
    const std::time_t when = 736000000 + static_cast<std::time_t>(i) * 86400 * 40;  // even seconds
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, host.c_str(), times, 0), 0);
    // The -m option makes mcopy keep the time just set; without it the files would carry the time
    // of the test run.
    ASSERT_EQ(RunTool("mcopy -m -i " + ShellQuote(image.string()) + " " + ShellQuote(host.string()) + " ::").status, 0);
  }
  rig.AddImage('A', image);
  // A directory in the way makes the copy of X3.DAT fail.
  fs::create_directories(rig.Root('T') / "OUT" / "X3.DAT");
  Answers answers;
  answers.drives = "A";
  answers.target = "T";
  answers.directory = "OUT";
  answers.estimate = "";
  // The first argument is the menu item: 1 copies, 2 moves.
  rig.Run(2, DialogueKeys(answers));

  const ToolResult check = CheckImage(image.string());
  EXPECT_EQ(check.status, 0) << check.output;
  const std::vector<MdirEntry> left = Mdir(image.string());
  // Four sources went once they were copied. X3.DAT must stay, since no copy of it exists.
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].name, "X3.DAT");
  // X3.DAT has index 2, hence seed 50 + 2 and its full 70000 bytes: the failed move left the
  // source whole.
  EXPECT_EQ(Mtype(image.string(), "::/X3.DAT"), PatternBytes(70000, 52));
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (files[i].first == "X3.DAT") continue;
    SCOPED_TRACE(files[i].first);
    const fs::path copy = rig.Root('T') / "OUT" / files[i].first;
    EXPECT_EQ(ReadHostFile(copy.string()), PatternBytes(files[i].second, static_cast<unsigned>(50 + i)));
    // The staging file still has the time that went into the image, so this checks it across both
    // mcopy and the Move.
    EXPECT_EQ(HostModified(copy), HostModified(staging / files[i].first));
  }
  const std::vector<std::string> log = rig.LogLines();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1], "Error moving A:\\X3.DAT        Target name is a directory");
}

TEST(TransferImagesTest, FullRootDirectoryOfA360KDisketteAsksForTheNextOneLikeFullBytes) {
  // A 360K root holds 112 entries: 150 files of 100 bytes take 150 of 708
  // clusters but fill it at 112; 38 long names take three entries each,
  // and the 38th finds one entry left, no room for its name.
  struct Case {
    const char* what;
    unsigned files;
    std::string (*name)(unsigned);
    // How many files diskette 1 takes; the rest belong on diskette 2, which makes 112 and 38 for
    // the short names, 37 and 1 for the long ones.
    std::size_t onFirst;
  };
  // The leading zero below 10 keeps every long name at 21 characters. A long-name entry holds 13,
  // so each name needs two of them plus the short entry: 37 files take 111 of the 112.
  const Case cases[] = {
      {"short names", 150, [](unsigned i) { return "F" + std::to_string(i) + ".TXT"; }, 112},
      {"long names", 38, [](unsigned i) { return std::string(i < 10 ? "long file name 0" : "long file name ") +
                                                 std::to_string(i) + ".txt"; }, 37},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TransferRig rig;
    rig.AddHostDrive('H');
    rig.AddHostDrive('C');
    rig.AddImageSet('A', "360K");
    // Files are checked in the order the diskettes list them, so the seed has to be found by name.
    std::map<std::string, unsigned> seeds;
    for (unsigned i = 0; i < c.files; ++i) {
      const std::vector<std::uint8_t> bytes = PatternBytes(100, i + 1);
      rig.AddFile('C', c.name(i), std::string(bytes.begin(), bytes.end()));
      seeds[c.name(i)] = i + 1;
    }
    Answers answers;
    answers.after = {Key::Space};
    rig.Run(1, DialogueKeys(answers));

    EXPECT_EQ(rig.LogLines().size(), 1u) << rig.Log();
    const std::vector<std::string> shown = rig.StatusTexts();
    // Exactly once: the full root must ask for a diskette, and the files that follow must not ask
    // again.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Diskette 1 is full. Insert diskette 2  or [Q]uit."), 1);
    EXPECT_FALSE(fs::exists(rig.Member('A', 3)));
    std::map<std::string, int> diskettesHolding;
    const std::size_t expected[] = {c.onFirst, c.files - c.onFirst};
    for (int member = 1; member <= 2; ++member) {
      const std::string image = rig.Member('A', member).string();
      SCOPED_TRACE(image);
      EXPECT_EQ(CheckedListing(image).size(), expected[member - 1]);
      // Each under its own name, none under an alias alone.
      std::istringstream lines(RunTool("mdir -b -i " + ShellQuote(image) + " ::").output);
      for (std::string line; std::getline(lines, line);) {
        // mdir -b prints paths such as ::/F0.TXT. A line without a slash would be taken whole, as
        // npos + 1 is 0.
        const std::string name = line.substr(line.rfind('/') + 1);
        // Fatal, since indexing seeds with an unknown name would insert it with seed 0. An alias
        // in place of a long name is caught here.
        ASSERT_EQ(seeds.count(name), 1u) << line;
        ++diskettesHolding[name];
        EXPECT_EQ(Mtype(image, "::/" + name), PatternBytes(100, seeds[name])) << name;
      }
    }
    EXPECT_EQ(diskettesHolding.size(), c.files);
    for (const auto& [name, count] : diskettesHolding) EXPECT_EQ(count, 1) << name;
    // Each file was attempted once: the counter ends at the last file.
    const std::vector<TransferRig::Created> created = rig.CreatedOn('A');
    // The file that met the full root must not be recorded a second time when it goes onto
    // diskette 2.
    ASSERT_EQ(created.size(), c.files);
    const std::string last = std::to_string(c.files);
    // The closing blank ends the number, so a longer one cannot match. Only this prefix is
    // compared, as more text may follow on the line.
    const std::string counter = "Copy in progress.  File " + last + " of " + last + " ";
    EXPECT_EQ(created.back().status.substr(0, counter.size()), counter);
    EXPECT_EQ(created.back().medium, 2);
  }
}

TEST(TransferImagesTest, AFileDoneOutOfTurnOnAFullDisketteIsOneWhoseLongNameStillFits) {
  // Diskette 1 holds 110 files, 293 of its 354 clusters: two root entries
  // left. BIG.DAT does not fit, the long name after it wants three entries,
  // D.TXT goes out of turn; the other two go onto diskette 2, the long name
  // with them.
  TransferRig rig;
  rig.AddHostDrive('H');
  rig.AddHostDrive('C');
  rig.AddImageSet('A', "360K");
  {
    std::string error;
    ASSERT_TRUE(FormatImage(rig.Member('A', 1).string(), DisketteFormat::K360, "", error)) << error;
    // Filled through the drive layer before the run, so that diskette 1 starts out nearly full.
    std::unique_ptr<Drive> drive = MountImage(rig.Member('A', 1).string());
    // 300000 bytes take 293 clusters of 1024, leaving 61. BIG.DAT would need 98, while the two
    // small files need one each.
    ASSERT_TRUE(PutFile(*drive, {"FILL.DAT"}, PatternBytes(300000, 1), {1990, 1, 1, 0, 0, 0}));
    // Empty files use up root entries but no clusters, so entries and bytes can be made scarce
    // separately.
    for (int i = 0; i < 109; ++i) ASSERT_TRUE(PutFile(*drive, {"E" + std::to_string(i)}, {}, {1990, 1, 1, 0, 0, 0}));
    // Everything must be in the image before the scope drops this drive and the run works on the
    // same file.
    drive->Flush();
  }
  const std::pair<const char*, std::size_t> files[] = {
      {"BIG.DAT", 100000}, {"C long name here.txt", 1000}, {"D.TXT", 500}};
  for (const auto& [name, size] : files) {
    const std::vector<std::uint8_t> bytes = PatternBytes(size, 2);
    rig.AddFile('C', name, std::string(bytes.begin(), bytes.end()));
  }
  Answers answers;
  answers.after = {Key::Space};
  rig.Run(1, DialogueKeys(answers));

  EXPECT_EQ(rig.LogLines().size(), 1u) << rig.Log();
  const std::vector<MdirEntry> first = CheckedListing(rig.Member('A', 1).string());
  // The 110 files from before and D.TXT, which comes last because its entry follows theirs.
  EXPECT_EQ(first.size(), 111u);
  EXPECT_EQ(first.back().name, "D.TXT");
  const std::string second = rig.Member('A', 2).string();
  EXPECT_EQ(CheckedListing(second).size(), 2u);
  const ToolResult listing = RunTool("mdir -b -i " + ShellQuote(second) + " ::");
  // The line break in the pattern makes the match reach the end of the name.
  EXPECT_NE(listing.output.find("::/C long name here.txt\n"), std::string::npos) << listing.output;
  EXPECT_NE(listing.output.find("::/BIG.DAT\n"), std::string::npos) << listing.output;
}

TEST(TransferImagesTest, TargetDirectoryOfSeveralLevelsIsMadeWholeOnEveryFreshDiskette) {
  TransferRig rig;
  rig.AddHostDrive('H');
  rig.AddHostDrive('C');
  // The first diskette has the directory already, as a user would make it.
  fs::create_directories(rig.Root('A'));
  const std::string first = rig.Member('A', 1).string();
  // mformat -C creates the image file but not the folder for it, and it has to exist before the
  // set is added, so that the set starts with this diskette.
  ASSERT_EQ(RunTool("mformat -C -f 360 -i " + ShellQuote(first) + " ::").status, 0);
  ASSERT_EQ(RunTool("mmd -i " + ShellQuote(first) + " ::X ::X/Y ::X/Y/Z").status, 0);
  rig.AddImageSet('A', "360K");
  const std::vector<std::pair<std::string, std::size_t>> files = {
      {"BIG.DAT", 300000}, {"MID.DAT", 200000}, {"TOP.DAT", 250000}, {"SMALL.DAT", 40000}};
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::vector<std::uint8_t> bytes = PatternBytes(files[i].second, static_cast<unsigned>(i + 1));
    rig.AddFile('C', files[i].first, std::string(bytes.begin(), bytes.end()));
  }
  Answers answers;
  // No create answer is given, unlike in the tests whose directory is missing, because diskette 1
  // has this one. The later diskettes must get it without a question.
  answers.directory = "X\\Y\\Z";
  answers.after = {Key::Space, Key::Space};
  rig.Run(1, DialogueKeys(answers));

  EXPECT_EQ(rig.LogLines().size(), 1u) << rig.Log();
  // 300 000 and 40 000 on the first, 250 000 on the second, 200 000 on the third.
  const std::map<std::string, int> onDiskette = {{"BIG.DAT", 1}, {"SMALL.DAT", 1}, {"TOP.DAT", 2}, {"MID.DAT", 3}};
  for (int member = 1; member <= 3; ++member) {
    const std::string image = rig.Member('A', member).string();
    SCOPED_TRACE(image);
    const std::vector<MdirEntry> root = CheckedListing(image);
    ASSERT_EQ(root.size(), 1u);
    EXPECT_EQ(root[0].name, "X");
    // X may hold nothing but Y, so no file stopped halfway down the path.
    ASSERT_EQ(Mdir(image, "::/X").size(), 1u);
    std::set<std::string> held;
    for (const MdirEntry& entry : Mdir(image, "::/X/Y/Z")) held.insert(entry.name);
    std::set<std::string> wanted;
    for (const auto& [name, member_] : onDiskette) {
      if (member_ == member) wanted.insert(name);
    }
    // Comparing sets ignores the order of writing but catches both a missing file and an extra
    // one.
    EXPECT_EQ(held, wanted);
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    const int member = onDiskette.at(files[i].first);
    EXPECT_EQ(Mtype(rig.Member('A', member).string(), "::/X/Y/Z/" + files[i].first),
              PatternBytes(files[i].second, static_cast<unsigned>(i + 1)))
        << files[i].first;
  }
}

TEST(TransferImagesTest, SubdirectoryThatCannotGrowOnAFullDisketteAsksForTheNextOne) {
  // A file that takes every byte left once SUB has its one cluster, then 40
  // empty files: that cluster holds 30 entries besides "." and "..", the big
  // file's and 29 empty ones.
  TransferRig rig;
  rig.AddHostDrive('H');
  rig.AddHostDrive('C');
  rig.AddImageSet('A', "360K");
  // 353 of the 354 clusters, so with the one for SUB none is free for the directory to grow into.
  rig.AddFile('C', "BIG.DAT", std::string(353 * 1024, 'b'));
  // Empty files need no data cluster, so only the lack of a directory entry can stop them.
  for (int i = 0; i < 40; ++i) rig.AddFile('C', "E" + std::to_string(i) + ".TXT", "");
  Answers answers;
  answers.directory = "SUB";
  answers.create = "y";
  answers.after = {Key::Space};
  rig.Run(1, DialogueKeys(answers));

  EXPECT_EQ(rig.LogLines().size(), 1u) << rig.Log();
  // 41 files in all: a cluster of 1024 bytes holds 32 entries of 32 bytes, two of them "." and
  // "..", which leaves 30 here and 11 for diskette 2.
  const std::size_t expected[] = {30, 11};
  for (int member = 1; member <= 2; ++member) {
    const std::string image = rig.Member('A', member).string();
    SCOPED_TRACE(image);
    EXPECT_EQ(CheckedListing(image, "::/SUB").size(), expected[member - 1]);
  }
  EXPECT_FALSE(fs::exists(rig.Member('A', 3)));
}

TEST(TransferImagesTest, ABackupAgainOntoFullDiskettesOfAnEarlierOneReplacesTheFirstFileOfEachDiskette) {
  TransferRig rig;
  rig.AddHostDrive('C');
  rig.AddImageSet('A', "360K");
  // In clusters 196 and 186, together 382 of 354, so each file gets a diskette to itself. An old
  // and a new B.DAT side by side would need 372.
  const std::vector<std::uint8_t> a = PatternBytes(200000, 1), b = PatternBytes(190000, 2);
  rig.AddFile('C', "A.DAT", std::string(a.begin(), a.end()));
  rig.AddFile('C', "B.DAT", std::string(b.begin(), b.end()));
  Answers answers;
  answers.after = {Key::Space};
  // The same rig serves both runs, so the second meets the diskettes as the first left them.
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    // The first run ends with diskette 2 in the drive; the second has to start from diskette 1
    // again.
    rig.Watched('A').SelectMedium(1);
    rig.Run(1, DialogueKeys(answers));
    // The second run finds B.DAT of the first on diskette 2, leaving no room
    // beside it for its new copy.
    EXPECT_EQ(rig.LogLines().size(), 1u) << rig.Log();
    EXPECT_EQ(Mtype(rig.Member('A', 1).string(), "::/A.DAT"), a);
    EXPECT_EQ(Mtype(rig.Member('A', 2).string(), "::/B.DAT"), b);
  }
}
