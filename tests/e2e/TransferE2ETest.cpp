// The real program in a pseudo-terminal copying files onto a set of diskette
// images, swapping to the second diskette at the prompt.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "E2eFixture.h"
#include "drive/DosName.h"
#include "VtermHarness.h"

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

constexpr auto Patience = 20s;  // sanitizer builds start and copy slowly

// Byte i is the seed plus i * 7 % 251, cut to a char, so the pattern repeats every 251 bytes. That
// period does not divide a 512-byte sector, so a sector that lands in the wrong place changes the
// bytes, and files with different seeds differ from the first byte on.
void WriteFile(const fs::path& path, std::size_t size, char seed) {
  std::ofstream out(path, std::ios::binary);
  for (std::size_t i = 0; i < size; ++i) out.put(static_cast<char>(seed + i * 7 % 251));
}

class TransferE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the unique name over the X characters in place, so the pattern has to be a
    // writable array and not a string literal.
    char pattern[] = "/tmp/korvane-e2e-xfer-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // One host folder per emulated drive. The tests hand these to the program with -d options, and
    // a test that needs more folders makes them itself.
    for (const char* drive : {"h", "c", "a"}) fs::create_directories(dir_ / drive);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

const std::string Down = "\x1b[B";

// Waits for each status text in turn and answers it with its keys.
::testing::AssertionResult Answer(VtermHarness& h, const std::vector<std::pair<std::string, std::string>>& steps) {
  for (const auto& [text, keys] : steps) {
    // Compares as many cells as the text has bytes, so the texts must be ASCII. Whatever follows
    // on the status line is ignored, which makes this a prefix match.
    if (!h.WaitFor([&] { return h.Text(23, 16, static_cast<int>(text.size())) == text; }, Patience)) {
      return ::testing::AssertionFailure() << "never showed \"" << text << "\"\n" << h.Dump();
    }
    // Empty keys send nothing, so such a step just waits for its text and leaves the prompt
    // standing for the checks that follow.
    h.Send(keys);
  }
  return ::testing::AssertionSuccess();
}

// Reads the bytes unchanged, line ends included. A file that cannot be opened gives an empty
// string and not an error.
std::string HostText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// The sizes force the split. 300,000 and 200,000 bytes together exceed a 360K diskette (368,640
// bytes), while 300,000 and 40,000 fit. SMALL.DAT therefore goes ahead of MID.DAT to fill the
// first diskette, and MID.DAT is left for the second.
TEST_F(TransferE2ETest, SpanningCopyOntoAnImageSetAsksForTheSecondDiskette) {
  WriteFile(dir_ / "c" / "BIG.DAT", 300000, 'b');
  WriteFile(dir_ / "c" / "MID.DAT", 200000, 'm');
  WriteFile(dir_ / "c" / "SMALL.DAT", 40000, 's');

  VtermHarness::Options options;
  // H: holds the working directory, so it is current and gets the log.
  options.workingDirectory = (dir_ / "h").string();
  // The ## in the image name stands for the diskette number, so the set is disk01.img, disk02.img
  // and so on.
  options.args = {"NOSOUND", "-d", "H:=" + (dir_ / "h").string(), "-d", "C:=" + (dir_ / "c").string(),
                  "-d", "A:=" + (dir_ / "a" / "disk##.img").string() + ",format=360K"};
  VtermHarness h(KORVANE_BINARY, options);
  const auto status = [&] { return h.Text(23, 16, 59); };
  // rfind with start 0 can match at the first column alone, so this asks whether the status line
  // begins with the text.
  const auto shows = [&](const std::string& text) {
    return h.WaitFor([&] { return status().rfind(text, 0) == 0; }, Patience);
  };
  // AnswerCopyDialogue returns a description of what went wrong, and an empty string when every
  // question was answered.
  ASSERT_EQ(AnswerCopyDialogue(h, 'c', 'a', Patience), "");
  ASSERT_TRUE(shows("Calculate number of diskettes for copy? [y/n]")) << h.Dump();
  h.Send("y");
  ASSERT_TRUE(shows("Ok to begin? [y/n]")) << h.Dump();
  // 300,000 + 200,000 + 40,000 bytes. These lines are read while the question is still up, before
  // the y that starts the copy.
  EXPECT_EQ(h.Text(8, 25, 43), "Total number of bytes to copy is    540,000");
  EXPECT_EQ(h.Text(11, 30, 31), "360K diskettes, you will need 2");
  h.Send("y");

  ASSERT_TRUE(shows("Diskette 1 is full. Insert diskette 2  or [Q]uit.")) << h.Dump();
  // The last file written to the first diskette is still on the lines.
  EXPECT_EQ(h.Text(19, 16, 13), "A:\\SMALL.DAT ");
  EXPECT_EQ(h.Text(21, 16, 13), "C:\\SMALL.DAT ");
  // PC colours as PcColour maps them: 14 is yellow and 4 is red.
  EXPECT_EQ(h.Foreground(23, 16), 14);
  EXPECT_EQ(h.Background(23, 16), 4);
  // The second image must not exist before the prompt is answered. The space sent next is what
  // lets the program go on to it.
  EXPECT_FALSE(fs::exists(dir_ / "a" / "disk02.img"));
  h.Send(" ");

  // Back at the main menu once the second diskette has its file.
  ASSERT_TRUE(BackAtTheMenu(h, Patience)) << h.Dump();
  // Escape at the main menu ends the program. The images are examined after WaitExit, when nothing
  // can still be writing to them.
  h.Send("\x1b");
  EXPECT_EQ(h.WaitExit(Patience), 0);

  const std::string first = Quoted((dir_ / "a" / "disk01.img").string());
  const std::string second = Quoted((dir_ / "a" / "disk02.img").string());
  // With -n fsck.fat changes nothing and reports through its exit status, so the check cannot
  // repair the image it is judging.
  EXPECT_TRUE(Succeeds("fsck.fat -n " + first));
  EXPECT_TRUE(Succeeds("fsck.fat -n " + second));
  // The image members are references to first and second above, which outlive the array.
  const struct {
    const std::string& image;
    const char* name;
  } placed[] = {{first, "BIG.DAT"}, {first, "SMALL.DAT"}, {second, "MID.DAT"}};
  for (const auto& file : placed) {
    // The status of a pipeline is that of its last command, here cmp. If mtype finds no file, cmp
    // gets empty input, which differs from the source, so a missing file fails as well.
    EXPECT_TRUE(Succeeds("mtype -i " + file.image + " ::" + file.name + " | cmp -s - " +
                         Quoted((dir_ / "c" / file.name).string())))
        << file.name;
  }
  // mdir fails for a name that is not there, which shows that BIG.DAT was placed once and not
  // carried over to the second diskette.
  EXPECT_FALSE(Succeeds("mdir -i " + second + " ::BIG.DAT"));
  EXPECT_FALSE(fs::exists(dir_ / "a" / "disk03.img"));
}

TEST_F(TransferE2ETest, MoveOutOfTheFolderItStartedInLeavesTheOpenLogThereWithEveryLine) {
  const fs::path work = dir_ / "h" / "WORK";
  fs::create_directories(work);
  WriteFile(work / "ONE.DAT", 1000, '1');
  WriteFile(work / "TWO.DAT", 2000, '2');
  // Larger than a whole diskette: with the DOS limits logged without
  // asking for another (else it would go in parts).
  WriteFile(work / "HUGE.DAT", 400000, 'h');

  VtermHarness::Options options;
  options.workingDirectory = work.string();
  options.args = {"NOSOUND", "--dos-limits", "-d", "H:=" + (dir_ / "h").string(), "-d",
                  "A:=" + (dir_ / "a" / "disk##.img").string() + ",format=360K"};
  VtermHarness h(KORVANE_BINARY, options);
  ASSERT_TRUE(h.WaitFor([&] { return h.Text(7, 8, 12) == " Copy       "; }, Patience)) << h.Dump();
  h.Send(Down + "\r");
  ASSERT_TRUE(Answer(h, {{"Use substitution list [y/n]?", "n"}}));
  ASSERT_TRUE(h.WaitFor([&] { return h.Text(9, 22, 37) == "Please select drive letter or [Q]uit>"; }, Patience))
      << h.Dump();
  h.Send("h");
  ASSERT_TRUE(Answer(h, {{"Use SPACE BAR to flag a single directory.", Down + " \r"},
                         {"Enter file specification:", "*.*\r"},
                         {"Exclude files with:", "\r"},
                         {"Target Drive:", "a"},
                         {"Target directory (RETURN if Root)", "\r"},
                         {"Calculate number of diskettes for copy? [y/n]", "y"},
                         {"Ok to begin? [y/n]", ""}}));
  // The three files and not the log, which holds its header by now.
  EXPECT_EQ(h.Text(8, 25, 43), "Total number of bytes to copy is    403,000");
  h.Send("y");
  ASSERT_TRUE(Answer(h, {{"Errors encountered. See Korvane.err for explaination.", ""}}));
  ASSERT_TRUE(h.WaitFor([&] { return h.Text(23, 16, 59).find_first_not_of(' ') == std::string::npos; }, Patience))
      << h.Dump();
  h.Send("\x1b");
  EXPECT_EQ(h.WaitExit(Patience), 0);

  // The log the report names is where it was made, with every line.
  const std::string log = HostText(work / "KORVANE.ERR");
  EXPECT_TRUE(std::regex_match(log, std::regex(R"(\d\d-\d\d-\d{4}    \d\d:\d\d:\d\d\r\n)"
                                               R"(Error moving H:\\WORK\\HUGE\.DAT {4}  File too large for the target drive\r\n)" +
                                               std::string(SummaryLine))))
      << Quoted(log);
  EXPECT_FALSE(fs::exists(work / "ONE.DAT"));
  EXPECT_FALSE(fs::exists(work / "TWO.DAT"));
  EXPECT_TRUE(fs::exists(work / "HUGE.DAT"));
  const std::string image = Quoted((dir_ / "a" / "disk01.img").string());
  EXPECT_TRUE(Succeeds("fsck.fat -n " + image));
  EXPECT_FALSE(Succeeds("mdir -i " + image + " ::KORVANE.ERR"));
  EXPECT_FALSE(fs::exists(dir_ / "a" / "disk02.img"));
  // The moved files are whole on the first diskette.
  WriteFile(dir_ / "c" / "ONE.DAT", 1000, '1');
  WriteFile(dir_ / "c" / "TWO.DAT", 2000, '2');
  for (const char* name : {"ONE.DAT", "TWO.DAT"}) {
    EXPECT_TRUE(Succeeds("mtype -i " + Quoted((dir_ / "a" / "disk01.img").string()) + " ::" + name + " | cmp -s - " +
                         Quoted((dir_ / "c" / name).string())))
        << name;
  }
}

TEST_F(TransferE2ETest, LogOnAFullHostDiskKeepsWhatReachedItAndShowsDiskFull) {
  // The home folder is a 64 KiB tmpfs in a mount namespace of its own, all
  // but 8 KiB of it taken; the log is copied out once the program has ended.
  if (!Succeeds("unshare -rm true")) GTEST_SKIP() << "no mount namespace here";
  const fs::path home = dir_ / "h", out = dir_ / "out";
  fs::create_directories(out);
  std::string list, expected;
  for (int i = 0; i < 400; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "NAME%03d.DAT", i);
    list += std::string(name) + "\r\n";
    expected += "Could not locate " + std::string(name) + "\r\n";
  }
  std::ofstream(dir_ / "c" / "NAMES.LST", std::ios::binary) << list;
  const std::string script =
      "mount -t tmpfs -o size=64k tmpfs \"$1\" && head -c 57344 /dev/zero > \"$1/FILLER.BIN\" && cd \"$1\" && "
      "\"$2\" NOSOUND -d H:=\"$1\" -d C:=\"$3\" -d A:=\"$4\"; cp \"$1/KORVANE.ERR\" \"$5/\"";
  VtermHarness::Options options;
  options.args = {"-rm", "sh", "-c", script, "sh", home.string(), KORVANE_BINARY, (dir_ / "c").string(),
                  (dir_ / "a" / "disk##.img").string() + ",format=360K", out.string()};
  VtermHarness h("/usr/bin/unshare", options);
  ASSERT_TRUE(h.WaitFor([&] { return h.Text(7, 8, 12) == " Copy       "; }, Patience)) << h.Dump();
  h.Send("\r");
  ASSERT_TRUE(Answer(h, {{"Use substitution list [y/n]?", "y"}, {"Name of substitution list?", "C:\\NAMES.LST\r"}}));
  ASSERT_TRUE(h.WaitFor([&] { return h.Text(9, 22, 37) == "Please select drive letter or [Q]uit>"; }, Patience))
      << h.Dump();
  h.Send("cq");
  ASSERT_TRUE(Answer(h, {{"Exclude files with:", "\r"},
                         {"Target Drive:", "a"},
                         {"Target directory (RETURN if Root)", "\r"},
                         {"Calculate number of diskettes for copy? [y/n]", "n"},
                         {"Disk Full.", ""}}));
  ASSERT_TRUE(h.WaitFor([&] { return h.Text(23, 16, 59).find_first_not_of(' ') == std::string::npos &&
                                     h.Text(7, 8, 12) == " Copy       "; },
                        Patience))
      << h.Dump();
  h.Send("\x1b");
  EXPECT_EQ(h.WaitExit(Patience), 0);

  // What reached the disk stays: the header and the lines up to the full
  // disk, each whole (the disk fills at a page, not at a line's end).
  const std::string log = HostText(out / "KORVANE.ERR");
  ASSERT_GT(log.size(), 4096u) << Quoted(log);
  EXPECT_LT(log.size(), 24 + expected.size());
  EXPECT_TRUE(std::regex_match(log.substr(0, 24), std::regex(R"(\d\d-\d\d-\d{4}    \d\d:\d\d:\d\d\r\n)"))) << log;
  EXPECT_EQ(log.substr(24), expected.substr(0, log.size() - 24));
  EXPECT_EQ((log.size() - 24) % 30, 0u) << "a line cut: " << Quoted(log.substr(log.size() - 40));
}

namespace {

// Every file of a host folder (no subdirectories) and its bytes.
std::map<std::string, std::string> FolderFiles(const fs::path& folder) {
  // Keyed by file name with the bytes as value. The map keeps the names sorted, whatever order the
  // directory is read in.
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] = HostText(entry.path());
  }
  return files;
}

// Copies all of one drive onto another from the main menu and back to it,
// pressing a key at every diskette prompt.
::testing::AssertionResult CopyAll(VtermHarness& h, char from, char to, bool diskettes) {
  const std::string failed = AnswerCopyDialogue(h, from, to, Patience);
  if (!failed.empty()) return ::testing::AssertionFailure() << failed;
  if (diskettes && !Answer(h, {{"Calculate number of diskettes for copy? [y/n]", "n"}})) {
    return ::testing::AssertionFailure() << h.Dump();
  }
  if (!Answer(h, {{"Ok to begin? [y/n]", "y"}})) return ::testing::AssertionFailure() << h.Dump();
  if (AnswerDiskettePrompts(h, Patience) < 0) return ::testing::AssertionFailure() << h.Dump();
  return ::testing::AssertionSuccess();
}

}  // namespace

TEST_F(TransferE2ETest, RoundTripOverASpanningImageSetBringsBackEveryNameAndByte) {
  // Long, mixed-case, UTF-8 and colliding names; two files of about 900 KB
  // that take a diskette each.
  const fs::path original = dir_ / "c";
  WriteFile(original / "Meeting notes.txt", 900000, 'n');
  WriteFile(original / "Meeting minutes.txt", 880000, 'm');
  WriteFile(original / "Mixed.TXT", 3000, 'x');
  WriteFile(original / "MIXED.txt", 4000, 'X');
  WriteFile(original / "\xc3\x9c" "bersicht \xe2\x82\xac.txt", 5000, 'u');
  WriteFile(original / "readme.txt", 600, 'r');
  WriteFile(original / "PLAIN.TXT", 700, 'p');
  const fs::path members = dir_ / "a";

  VtermHarness::Options options;
  options.workingDirectory = (dir_ / "h").string();
  options.args = {"NOSOUND", "-d", "H:=" + (dir_ / "h").string(), "-d", "C:=" + original.string(),
                  "-d", "A:=" + (members / "disk##.img").string() + ",format=1.44M"};
  {
    VtermHarness h(KORVANE_BINARY, options);
    ASSERT_TRUE(CopyAll(h, 'c', 'a', true));
    h.Send("\x1b");
    EXPECT_EQ(h.WaitExit(Patience), 0);
  }
  // Names equal in either letter case are one name to every FAT reader: on
  // one diskette the later of them takes the next number, and the log says so.
  const std::string log = HostText(dir_ / "h" / "KORVANE.ERR");
  std::map<std::string, std::string> renamed;
  const std::regex kept("Error copying C:\\\\[^ ]+ +Name (.+) kept as (.+)\r");
  for (std::sregex_iterator it(log.begin(), log.end(), kept), end; it != end; ++it) renamed[(*it)[1]] = (*it)[2];
  EXPECT_EQ(renamed.size(), 1u) << log;
  for (const auto& [from, to] : renamed) EXPECT_EQ(to, from.substr(0, 5) + " (2).TXT") << log;
  // The header, that line and the run's summary.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;
  EXPECT_TRUE(std::regex_search(log, std::regex(std::string(SummaryLine) + "$"))) << log;
  std::vector<fs::path> images;
  for (int n = 1; fs::exists(members / ("disk0" + std::to_string(n) + ".img")); ++n) {
    images.push_back(members / ("disk0" + std::to_string(n) + ".img"));
  }
  ASSERT_EQ(images.size(), 2u) << "two 900 KB files span two diskettes";
  std::string listings;
  for (const fs::path& image : images) {
    EXPECT_TRUE(ImageIsClean(image)) << image;
    std::string listing;
    ASSERT_TRUE(Succeeds("mdir -b -i " + Quoted(image) + " ::", listing));
    listings += listing;
  }
  // mdir shows every name as it was (a long name, or the short one in the
  // case its bits give), a renamed one by its new name.
  for (const auto& [name, bytes] : FolderFiles(original)) {
    const std::string shown = renamed.count(name) ? renamed[name] : name;
    EXPECT_NE(listings.find("::/" + shown + "\n"), std::string::npos) << shown << "\n" << listings;
  }

  // Back into an empty folder, one diskette at a time, each under its own letter.
  const fs::path restored = dir_ / "restored";
  fs::create_directories(restored);
  options.args = {"NOSOUND", "-d", "H:=" + (dir_ / "h").string(), "-d", "R:=" + restored.string()};
  const std::string letters = "EF";
  for (std::size_t i = 0; i < images.size(); ++i) {
    options.args.push_back("-d");
    options.args.push_back(std::string(1, letters[i]) + ":=" + images[i].string());
  }
  {
    VtermHarness h(KORVANE_BINARY, options);
    for (std::size_t i = 0; i < images.size(); ++i) ASSERT_TRUE(CopyAll(h, LowerAscii(letters[i]), 'r', false));
    h.Send("\x1b");
    EXPECT_EQ(h.WaitExit(Patience), 0);
  }

  for (const auto& [from, to] : renamed) fs::rename(restored / to, restored / from);
  std::string output;
  EXPECT_TRUE(Succeeds("diff -r " + Quoted(original) + " " + Quoted(restored), output)) << output;
}

TEST_F(TransferE2ETest, AFourDisketteBackupIsRestoredInOneSessionWithTheDisketteKeys) {
  const std::vector<std::pair<std::string, char>> files{
      {"ONE.DAT", '1'}, {"TWO.DAT", '2'}, {"THREE.DAT", '3'}, {"FOUR.DAT", '4'}};
  // The sizes are 300,000, 299,000, 298,000 and 297,000 bytes. Even the two smallest exceed 360K
  // together, so each file needs its own diskette, and the 40,000-byte note fits beside any of
  // them.
  for (std::size_t i = 0; i < files.size(); ++i) WriteFile(dir_ / "c" / files[i].first, 300000 - i * 1000, files[i].second);
  WriteFile(dir_ / "c" / "NOTE.TXT", 40000, 'n');
  fs::create_directories(dir_ / "r");

  VtermHarness::Options options;
  options.workingDirectory = (dir_ / "h").string();
  options.args = {"NOSOUND", "-d", "H:=" + (dir_ / "h").string(), "-d", "C:=" + (dir_ / "c").string(),
                  "-d", "R:=" + (dir_ / "r").string(),
                  "-d", "A:=" + (dir_ / "a" / "disk##.img").string() + ",format=360K"};
  VtermHarness h(KORVANE_BINARY, options);
  // The xterm sequences for F12. The ;2 is the modifier for Shift.
  const std::string F12 = "\x1b[24~", ShiftF12 = "\x1b[24;2~";
  const auto holds = [](int n) {
    return "Drive A: holds diskette " + std::to_string(n) + " (disk0" + std::to_string(n) + ".img)";
  };

  // The backup spans four diskettes.
  ASSERT_EQ(AnswerCopyDialogue(h, 'c', 'a', Patience), "");
  // The diskette numbers are part of the awaited texts, so a prompt that is skipped or repeated
  // stops the test here.
  ASSERT_TRUE(Answer(h, {{"Calculate number of diskettes for copy? [y/n]", "n"},
                         {"Ok to begin? [y/n]", "y"},
                         {"Diskette 1 is full. Insert diskette 2  or [Q]uit.", " "},
                         {"Diskette 2 is full. Insert diskette 3  or [Q]uit.", " "},
                         {"Diskette 3 is full. Insert diskette 4  or [Q]uit.", " "}}));
  ASSERT_TRUE(BackAtTheMenu(h, Patience)) << h.Dump();
  for (int n = 1; n <= 4; ++n) ASSERT_TRUE(fs::exists(dir_ / "a" / ("disk0" + std::to_string(n) + ".img"))) << n;

  // Back to diskette 1, each step shown and gone again.
  for (int n = 3; n >= 1; --n) {
    h.Send(ShiftF12);
    ASSERT_TRUE(StatusShows(h, holds(n), Patience)) << h.Dump();
    ASSERT_TRUE(BackAtTheMenu(h, Patience)) << h.Dump();
  }
  // One Copy per diskette, the key between them.
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    // Diskette 1 is in the drive already after the steps back, so the first round presses no key.
    if (n > 1) {
      h.Send(F12);
      ASSERT_TRUE(StatusShows(h, holds(n), Patience)) << h.Dump();
      ASSERT_TRUE(BackAtTheMenu(h, Patience)) << h.Dump();
    }
    ASSERT_EQ(AnswerCopyDialogue(h, 'a', 'r', Patience), "");
    ASSERT_TRUE(Answer(h, {{"Ok to begin? [y/n]", "y"}}));
    ASSERT_TRUE(BackAtTheMenu(h, Patience)) << h.Dump();
  }
  // Looking one further made no fifth image.
  h.Send(F12);
  // The drive can stand on a number whose image does not exist yet. The message names disk05.img,
  // and the check after the exit shows that no such file was made.
  ASSERT_TRUE(StatusShows(h, holds(5), Patience)) << h.Dump();
  ASSERT_TRUE(BackAtTheMenu(h, Patience)) << h.Dump();
  h.Send("\x1b");
  EXPECT_EQ(h.WaitExit(Patience), 0);

  EXPECT_FALSE(fs::exists(dir_ / "a" / "disk05.img"));
  EXPECT_TRUE(Succeeds("diff -r " + Quoted(dir_ / "c") + " " + Quoted(dir_ / "r")));
}

TEST_F(TransferE2ETest, ABadFirstDisketteStopsStartUpWithOneLineAndStatusTwo) {
  for (const char* value : {"0", "x", "", "100000"}) {
    SCOPED_TRACE(value);
    const fs::path err = dir_ / "err.txt";
    // Run through the shell without a terminal, since the program should stop before it draws
    // anything. The redirection empties err.txt in each round, so the line count belongs to one
    // value.
    const std::string command = Quoted(std::string(KORVANE_BINARY)) + " -d " +
                                Quoted("A:=" + (dir_ / "a" / "disk##.img").string() + ",first=" + value) +
                                " 2>" + Quoted(err) + " </dev/null >/dev/null";
    const int status = std::system(command.c_str());
    // system returns a wait status and not an exit code. WEXITSTATUS has a meaning only when the
    // program ended by itself and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    const std::string text = HostText(err);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_NE(text.find("first"), std::string::npos) << text;
  }
  // Checked once after all four values, so a single image left by any of them fails the test.
  EXPECT_TRUE(fs::is_empty(dir_ / "a"));
}

// Started in a folder outside every drive, the log is written there, not
// into the home drive's root among the files a later Copy would take.
TEST_F(TransferE2ETest, StartedOutsideEveryDriveTheLogIsWrittenWhereTheUserStarted) {
  fs::create_directories(dir_ / "start");
  fs::create_directories(dir_ / "d" / "B.DAT");  // in the way: that copy fails
  WriteFile(dir_ / "c" / "A.DAT", 1000, 'a');
  WriteFile(dir_ / "c" / "B.DAT", 1000, 'b');
  VtermHarness::Options options;
  options.workingDirectory = (dir_ / "start").string();
  options.args = {"NOSOUND", "-d", "C:=" + (dir_ / "c").string(), "-d", "D:=" + (dir_ / "d").string()};
  VtermHarness h(KORVANE_BINARY, options);
  ASSERT_EQ(AnswerCopyDialogue(h, 'c', 'd', Patience), "");
  ASSERT_TRUE(StatusShows(h, "Ok to begin? [y/n]", Patience)) << h.Dump();
  h.Send("y");
  ASSERT_TRUE(StatusShows(h, "Errors encountered. See ./KORVANE.ERR for explaination.", Patience)) << h.Dump();
  ASSERT_TRUE(BackAtTheMenu(h, Patience)) << h.Dump();
  h.Send("\x1b");
  EXPECT_EQ(h.WaitExit(Patience), 0);
  EXPECT_NE(HostText(dir_ / "start" / "KORVANE.ERR").find("Error copying C:\\B.DAT"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "c" / "KORVANE.ERR"));
  EXPECT_TRUE(fs::exists(dir_ / "d" / "A.DAT"));
}
