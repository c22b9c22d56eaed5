// The real program in a pseudo-terminal over real drives: the main path of
// every browsing command and of Move, read back from the terminal's cells and
// from the drives and the printer file afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "E2eFixture.h"
#include "VtermHarness.h"
#include "support/TempTree.h"

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

constexpr auto Patience = 20s;  // sanitizer builds start slowly; some messages pause seconds
const std::string Down = "\x1b[B";

// One exchange: wait for a text at a place on the screen, then press keys.
struct Step {
  int row, col;
  std::string text;
  // Pressed only once the text is there. Empty keys make the step a mere wait, so that a test can
  // read the screen while the text still stands.
  std::string keys;
};

// Only as many cells as the text is long are compared, so a prompt may go on after it, and the
// case of its letters counts.
Step Status(const std::string& text, const std::string& keys) { return {23, 16, text, keys}; }
Step DrivePrompt(const std::string& keys) { return {9, 22, "Please select drive letter or [Q]uit>", keys}; }
// Down moves the bar, a blank flags the row under it and Enter leaves the picker. " \r" therefore
// takes the first row, the root, and Down + " \r" the directory after it.
Step Picker(const std::string& keys) {
  return Status("Use SPACE BAR to flag a single directory. <Enter> to quit.", keys);
}

// Pads but never cuts: a text already longer than the width comes back whole and then fails a
// comparison with that many cells.
std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

bool Blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

// The last line gets its CR LF too, as the printer file has it.
std::string Join(const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& line : lines) joined += line + "\r\n";
  return joined;
}

// A fixture file; every one carries the stamp 03/17/89 10:05.
struct FixtureFile {
  std::string name;
  std::string content;
};

std::string FileNumbered(int n) { return "FILE" + std::string(n < 10 ? "0" : "") + std::to_string(n) + ".TXT"; }

// The line breaks, and the blanks round the second line, are there for View File, which has to run
// them together into single blanks. The whole is 102 bytes, a size the Locate test takes from
// here.
const std::string ViewText =
    "The quick brown fox\r\n  jumps over the lazy dog  \r\nand keeps on running through the field until dusk.\r\n";
// The same moment as Put stamps, in the form that LocalStamp and ImageStamp return; the three must
// change together.
const std::string OldStamp = "03/17/89 10:05";

class CommandsE2ETest : public ::testing::Test {
 protected:
  // H: holds the working directory (the home drive, with the error log);
  // C: a host tree; A: a labelled 1.44M image; B: a set of 360K images.
  void SetUp() override {
    // Both start empty. No image is put into b, so a disk01.img found there later was made by the
    // program.
    for (const char* drive : {"h", "b"}) tree_.Directory(drive);
    Put("c/README.TXT", ViewText);
    // Size and letter both follow from the number: FILE01.TXT is 100 times 'b', FILE11.TXT 1100
    // times 'l'. A listing or a copy that mixes up two files shows at once.
    for (int n = 1; n <= 11; ++n) Put("c/DOCS/" + FileNumbered(n), std::string(100 * n, static_cast<char>('a' + n)));
    // 13 bytes, under the same name as the file in the root, which gives Locate two matches in
    // different directories.
    Put("c/DOCS/README.TXT", "docs readme\r\n");

    MakeImage(a(), 1440, "KORVANE");
    // The files pass through a staging directory on the host because mcopy carries a host file's
    // stamp into the image. That directory lies outside every mounted drive and is removed below.
    for (const FixtureFile& file : imageFiles_) {
      Put("staging/" + file.name, file.content);
      PutIntoImage(a(), tree_.Path("staging/" + file.name), file.name);
    }
    // WORK has to come before WORK/OLD, since mmd makes a directory only in a parent that exists.
    for (const char* directory : {"GAMES", "WORK", "WORK/OLD"}) MakeImageDirectory(a(), directory);
    tree_.Remove("staging");
  }

  void Put(const std::string& relative, const std::string& content) {
    tree_.File(relative, content);
    // Stamped after the writing, which would otherwise set the time to now.
    tree_.Stamp(relative, 1989, 3, 17, 10, 5, 0);
  }

  fs::path dir() const { return tree_.Root(); }
  fs::path c() const { return dir() / "c"; }
  fs::path a() const { return dir() / "a.img"; }
  fs::path printer() const { return dir() / "printer.txt"; }

  std::unique_ptr<VtermHarness> Start(const std::vector<std::string>& more = {}) {
    VtermHarness::Options options;
    options.workingDirectory = (dir() / "h").string();
    options.args = {"NOSOUND", "-d", "H:=" + (dir() / "h").string(), "-d", "C:=" + c().string(),
                    "-d", "A:=" + a().string(), "-d", "B:=" + (dir() / "b" / "disk##.img").string() + ",format=360K",
                    "--printer", printer().string()};
    // Further options follow the drives and the printer, as "--dos-limits" does in the Dir Tree
    // test.
    options.args.insert(options.args.end(), more.begin(), more.end());
    auto h = std::make_unique<VtermHarness>(KORVANE_BINARY, options);
    // An EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a value.
    // The harness is handed back even when the menu never came, and the test then fails at its
    // first step.
    EXPECT_TRUE(h->WaitFor([&] { return AtMenu(*h); }, Patience)) << h->Dump();
    return h;
  }

  // The main menu with nothing of a command left: the bar on Copy, the status
  // line and the work area blank.
  static bool AtMenu(const VtermHarness& h) {
    // The colour is needed besides the text: " Copy       " stands in the menu wherever the bar
    // is, and background 5 tells that the bar is on it.
    return h.Text(7, 8, 12) == " Copy       " && h.Background(7, 9) == 5 && Blank(h.Text(23, 16, 59)) &&
           Blank(h.Text(7, 21, 54)) && Blank(h.Text(21, 16, 59));
  }

  // Moves the bar to menu item `item` (1 Copy .. 9 Volume ID) and chooses it.
  static void Choose(VtermHarness& h, int item) {
    // Counts from Copy, so the bar must be there, as it is after Start. Item 4 takes three Downs
    // and then Enter.
    std::string keys;
    for (int i = 1; i < item; ++i) keys += Down;
    h.Send(keys + "\r");
  }

  // Takes the steps in order and never sends keys ahead of their prompt. The result carries the
  // missing text and the whole screen, and ASSERT_TRUE round it ends the test there instead of
  // typing on blindly.
  static ::testing::AssertionResult Run(VtermHarness& h, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      const auto shown = [&] { return h.Text(step.row, step.col, static_cast<int>(step.text.size())) == step.text; };
      if (!h.WaitFor(shown, Patience)) {
        return ::testing::AssertionFailure() << "never showed \"" << step.text << "\"\n" << h.Dump();
      }
      h.Send(step.keys);
    }
    return ::testing::AssertionSuccess();
  }

  // Back at the main menu, Esc ends the program cleanly.
  static void Finish(VtermHarness& h) {
    // The wait comes first because Esc also means something inside a command, where it closes the
    // viewer, for instance.
    EXPECT_TRUE(h.WaitFor([&] { return AtMenu(h); }, Patience)) << h.Dump();
    h.Send("\x1b");
    EXPECT_EQ(h.WaitExit(Patience), 0);
  }

  // The colours of a run of cells, all the same.
  static ::testing::AssertionResult Colours(const VtermHarness& h, int row, int col, int length, int fg, int bg) {
    // Stops at the first cell that differs and names it. A length of 0 passes without looking,
    // which the drive without a label relies on.
    for (int i = 0; i < length; ++i) {
      if (h.Foreground(row, col + i) != fg || h.Background(row, col + i) != bg) {
        return ::testing::AssertionFailure() << "row " << row << " column " << col + i << " is "
                                             << h.Foreground(row, col + i) << " on " << h.Background(row, col + i)
                                             << ", not " << fg << " on " << bg;
      }
    }
    return ::testing::AssertionSuccess();
  }

  TempTree tree_;
  // The order counts: the Move test picks the contents of A.TXT and C.TXT by index 0 and 2.
  // KEEP.DAT is the one file that *.txt must leave alone.
  const std::vector<FixtureFile> imageFiles_{
      {"A.TXT", "alpha\r\n"}, {"B.TXT", "bravo bravo\r\n"}, {"C.TXT", "charlie\r\n"}, {"KEEP.DAT", "keep"}};
};

// Of the four files in the root, *.txt takes A, B and C, and B's copy fails. A source may go only
// after its own copy is made, so B.TXT must still be on the image next to the unmatched KEEP.DAT.
TEST_F(CommandsE2ETest, MoveFromAnImageRemovesOnlyTheSourcesThatWereCopied) {
  // A directory where B.TXT's copy would go makes that one copy fail.
  tree_.Directory("c/MOVED/B.TXT");
  auto h = Start();
  Choose(*h, 2);
  ASSERT_TRUE(Run(*h, {Status("Use substitution list [y/n]?", "n"), DrivePrompt("a"), Picker(" \r"),
                       Status("Enter file specification:", "*.txt\r"), Status("Exclude files with:", "\r"),
                       Status("Target Drive:", "c"), Status("Target directory (RETURN if Root)", "moved\r"),
                       Status("Ok to begin? [y/n]", "")}));
  // The ninth cell is the blank after the name, which shows that nothing follows it. The directory
  // was typed in small letters and is shown in capitals.
  EXPECT_EQ(h->Text(19, 16, 9), "C:\\MOVED ");
  EXPECT_TRUE(Colours(*h, 19, 16, 8, 13, 0));
  // The last step above sent no keys, so that the target line could be read while the question
  // stood; the answer goes out only now.
  h->Send("y");
  ASSERT_TRUE(Run(*h, {Status("Errors encountered. See Korvane.err for explaination.", "")}));
  Finish(*h);

  for (const char* moved : {"A.TXT", "C.TXT"}) {
    const std::string original = imageFiles_[moved[0] == 'A' ? 0 : 2].content;
    EXPECT_EQ(tree_.Read("c/MOVED/" + std::string(moved)), original) << moved;
    EXPECT_EQ(LocalStamp(c() / "MOVED" / moved), OldStamp) << moved;
    std::string left;
    // mtype fails for a name that is not there, so a false result is the proof of removal.
    EXPECT_FALSE(ReadFromImage(a(), moved, left)) << moved << " still on the image";
  }
  for (const char* kept : {"B.TXT", "KEEP.DAT"}) {
    std::string content;
    EXPECT_TRUE(ReadFromImage(a(), kept, content)) << kept << " gone from the image";
  }
  EXPECT_TRUE(fs::is_directory(c() / "MOVED" / "B.TXT"));
  EXPECT_TRUE(ImageIsClean(a()));

  // New host files take their DOS names, in upper case.
  const std::string log = tree_.Read("h/KORVANE.ERR");
  // regex_match takes the log from its first character to its last, not just a part of it. The
  // name field is twelve wide, the length of a full 8.3 name: B.TXT has five characters, seven
  // blanks fill it up, and two more part it from the message.
  EXPECT_TRUE(std::regex_match(log, std::regex(R"(\d\d-\d\d-\d{4}    \d\d:\d\d:\d\d\r\n)"
                                               R"(Error moving A:\\B\.TXT {7}  Target name is a directory\r\n)" +
                                               std::string(SummaryLine))))
      << Quoted(log);
}

// file1*.txt takes only FILE10.TXT and FILE11.TXT of DOCS, 2100 bytes together, which a single
// 360K diskette holds easily.
TEST_F(CommandsE2ETest, MoveOntoAnImageSetEmptiesTheHostSources) {
  auto h = Start();
  Choose(*h, 2);
  ASSERT_TRUE(Run(*h, {Status("Use substitution list [y/n]?", "n"), DrivePrompt("c"), Picker(Down + " \r"),
                       Status("Enter file specification:", "file1*.txt\r"), Status("Exclude files with:", "\r"),
                       Status("Target Drive:", "b"), Status("Target directory (RETURN if Root)", "\r"),
                       Status("Calculate number of diskettes for copy? [y/n]", "n"),
                       Status("Ok to begin? [y/n]", "y")}));
  Finish(*h);

  const fs::path disk = dir() / "b" / "disk01.img";
  for (int n = 1; n <= 11; ++n) {
    const std::string name = FileNumbered(n);
    std::string copy;
    const bool copied = ReadFromImage(disk, name, copy);
    // The copy must exist for 10 and 11 and for no other number, and the host file exactly where
    // the copy does not. A file that is in both places, or in neither, fails.
    EXPECT_EQ(copied, n >= 10) << name;
    EXPECT_EQ(fs::exists(c() / "DOCS" / name), !copied) << name;
    if (copied) {
      EXPECT_EQ(copy, std::string(100 * n, static_cast<char>('a' + n))) << name;
      EXPECT_EQ(ImageStamp(disk, name), OldStamp) << name;
    }
  }
  EXPECT_TRUE(ImageIsClean(disk));
  // A second diskette would mean that the set went on although the first had room.
  EXPECT_FALSE(fs::exists(dir() / "b" / "disk02.img"));
}

TEST_F(CommandsE2ETest, PlusInTheCopyPickerFlagsABranchFromEitherKeyboard) {
  auto h = Start();
  Choose(*h, 1);
  // A: holds \GAMES\, \WORK\ and \WORK\OLD\: a window of four rows, 7..10.
  ASSERT_TRUE(Run(*h, {Status("Use substitution list [y/n]?", "n"), DrivePrompt("a"), Picker(Down + Down + "+")}));
  const auto branchShown = [&](bool flagged) {
    const std::string mark = flagged ? "+" : " ";
    return h->Text(9, 22, 8) == mark + "\\WORK\\ " && h->Text(9, 68, 1) == mark &&
           h->Text(10, 22, 12) == mark + "\\WORK\\OLD\\ " && h->Text(10, 68, 1) == mark &&
           h->Text(8, 22, 1) == " " && h->Text(8, 68, 1) == " ";
  };
  EXPECT_TRUE(h->WaitFor([&] { return branchShown(true); }, Patience)) << h->Dump();
  // The hint stands right under the last of the four rows: 31 blanks and its 16 characters fill 47
  // cells, so it begins in column 53, where its colours are checked.
  EXPECT_EQ(h->Text(11, 22, 47), std::string(31, ' ') + "+ flags a branch");
  EXPECT_TRUE(Colours(*h, 11, 53, 16, 0, 2));
  // The keypad's + in application mode takes the flag off, and sets it again.
  h->Send("\x1bOk");
  EXPECT_TRUE(h->WaitFor([&] { return branchShown(false); }, Patience)) << h->Dump();
  h->Send("\x1bOk");
  EXPECT_TRUE(h->WaitFor([&] { return branchShown(true); }, Patience)) << h->Dump();
  // A branch is a choice: the Copy goes on; an empty specification ends it.
  ASSERT_TRUE(Run(*h, {Picker("\r"), Status("Enter file specification:", "\r")}));
  Finish(*h);
}

TEST_F(CommandsE2ETest, DirListShowsTheListingInTheViewerAndPrintsIt) {
  std::vector<std::string> lines;
  for (int n = 1; n <= 11; ++n) {
    // The fields are 20, 12 and 17 characters wide, 49 together, and are compared below with the
    // 50 cells of the viewer's text column.
    lines.push_back(Padded(FileNumbered(n), 20) + Padded(" " + std::to_string(100 * n), 12) + "03/17/89    10:05");
  }
  // Listed after the FILE names, and the twelfth line: the viewer shows ten at a time, so the last
  // two are seen only in the print-out.
  lines.push_back(Padded("README.TXT", 20) + Padded(" 13", 12) + "03/17/89    10:05");

  auto h = Start();
  Choose(*h, 3);
  ASSERT_TRUE(Run(*h, {DrivePrompt("c"), Picker(Down + " \r"),
                       Status("Valid keys: Home/PgUp/PgDn/End/Up,Dn Arrow/Esc", "")}));
  EXPECT_EQ(h->Text(21, 16, 8), "C:\\DOCS\\");
  EXPECT_TRUE(Colours(*h, 21, 16, 8, 11, 0));
  EXPECT_EQ(h->Text(21, 45, 16), " 12 files found.");
  // A double frame in black on green, the first ten lines in white on green.
  std::string top = "╔";
  // Text counts cells, not bytes, so each frame character is one, though it takes several bytes in
  // UTF-8. 1 + 50 + 3 make the 54 cells from column 21 to 74: text in 22 to 71, the inner bar in
  // 72, the arrow's column 73 and the right edge.
  for (int i = 0; i < 50; ++i) top += "═";
  EXPECT_EQ(h->Text(6, 21, 54), top + "╦═╗");
  EXPECT_EQ(h->Text(17, 21, 1), "╚");
  EXPECT_TRUE(Colours(*h, 6, 21, 54, 0, 2));
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(h->Text(7 + i, 22, 50), Padded(lines[i], 50)) << "row " << 7 + i;
    EXPECT_TRUE(Colours(*h, 7 + i, 22, 50, 15, 2));
    EXPECT_EQ(h->Text(7 + i, 72, 1), "║");
  }
  EXPECT_EQ(h->Glyph(11, 73), U'↓');

  // Closing the viewer brings up the question about printing.
  h->Send("\x1b");
  ASSERT_TRUE(Run(*h, {Status("Would you like a print out [y/n] ?", "y")}));
  Finish(*h);

  const std::string printed = tree_.Read("printer.txt");
  const std::string heading = "Directory list of C:\\DOCS\\ as it appeared on ";
  // Has to stop the test when it fails: on a text shorter than the heading the substr below would
  // throw.
  ASSERT_EQ(printed.substr(0, heading.size()), heading) << printed;
  const std::size_t headingEnd = printed.find("\r\n");
  // The clock gives another value on each run, so only the form of date and time is held.
  EXPECT_TRUE(std::regex_match(printed.substr(heading.size(), headingEnd - heading.size()),
                               std::regex(R"(\d\d-\d\d-\d{4} at \d\d:\d\d:\d\d)")))
      << printed;
  // Skips the heading's own CR LF. A blank line and then all twelve lines must follow, with
  // nothing after them.
  EXPECT_EQ(printed.substr(headingEnd + 2), "\r\n" + Join(lines));
}

TEST_F(CommandsE2ETest, DirTreeShowsEveryDirectoryOfAnImageBreadthFirst) {
  auto h = Start();
  Choose(*h, 4);
  ASSERT_TRUE(Run(*h, {DrivePrompt("a"), Status("Any key to continue ...", "")}));
  // The drive is padded to 27 cells from column 16, which puts the count in column 43, where the
  // test with 52 directories reads it too.
  EXPECT_EQ(h->Text(21, 16, 48), Padded("A:", 27) + " 4 directories found.");
  EXPECT_TRUE(Colours(*h, 21, 16, 2, 11, 0));
  const char* const directories[] = {"\\", "\\GAMES\\", "\\WORK\\", "\\WORK\\OLD\\"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(h->Text(6 + i, 22, 12), Padded(directories[i], 12)) << "row " << 6 + i;
    EXPECT_TRUE(Colours(*h, 6 + i, 22, static_cast<int>(std::string(directories[i]).size()), 15, 2));
  }
  EXPECT_TRUE(Blank(h->Text(10, 22, 50)));
  h->Send(" ");
  Finish(*h);
}

TEST_F(CommandsE2ETest, DosLimitsGiveFiftyDirectoriesWithTheRoot) {
  // With DOCS and MANY: 51 directories besides the root.
  for (int i = 1; i <= 49; ++i) tree_.Directory("c/MANY/D" + std::to_string(i));
  {
    // The 51 directories and the root make 52, over the fifty of the limit, so the command must
    // report an error instead of a tree. The block ends this program before the next one starts on
    // the same drives.
    auto h = Start({"--dos-limits"});
    Choose(*h, 4);
    ASSERT_TRUE(Run(*h, {DrivePrompt("c")}));
    EXPECT_TRUE(StatusShows(*h, "Error reading directory information.", Patience)) << h->Dump();
    Finish(*h);
  }
  auto h = Start();
  Choose(*h, 4);
  // Without the limit the same drive is listed in full. 52 rows do not fit the window, so the
  // viewer with its keys comes up and not the plain "Any key to continue ..." of a short tree.
  ASSERT_TRUE(Run(*h, {DrivePrompt("c"), Status("Valid keys: Home/PgUp/PgDn/End/Up,Dn arrow/Esc", "")}));
  EXPECT_EQ(h->Text(21, 43, 22), " 52 directories found.");
  h->Send("\x1b");
  Finish(*h);
}

TEST_F(CommandsE2ETest, StampGivesTheMatchingFilesTheNewDateAndTime) {
  const struct {
    const char* where;
    // Typed in this order at the prompts. The exclusion "3" takes FILE03.TXT out of what
    // file0*.txt matches, and "B" takes B.TXT out of *.txt.
    std::string drive, picker, spec, exclusion;
    // The stamped names stand in the order in which the command lists them, since row 7 + i is
    // held to entry i.
    std::vector<std::string> stamped, untouched;
    // Reads a file's stamp back from the drive itself, by stat on the host and by mdir on the
    // image.
    std::function<std::string(const std::string&)> stampOf;
  } cases[] = {
      {"host directory", "c", Down + " \r", "file0*.txt", "3",
       {"FILE01.TXT", "FILE02.TXT", "FILE04.TXT", "FILE05.TXT", "FILE06.TXT", "FILE07.TXT", "FILE08.TXT",
        "FILE09.TXT"},
       {"FILE03.TXT", "FILE10.TXT", "README.TXT"},
       [&](const std::string& name) { return LocalStamp(c() / "DOCS" / name); }},
      {"image root", "a", " \r", "*.txt", "B", {"A.TXT", "C.TXT"}, {"B.TXT", "KEEP.DAT"},
       [&](const std::string& name) { return ImageStamp(a(), name); }},
  };
  // Each case runs the program anew on the same tree. They work on different drives, so the first
  // leaves the second its old stamps.
  for (const auto& test : cases) {
    SCOPED_TRACE(test.where);
    auto h = Start();
    Choose(*h, 5);
    ASSERT_TRUE(Run(*h, {DrivePrompt(test.drive), Picker(test.picker),
                         Status("Enter file specification:", test.spec + "\r"),
                         Status("Exclude files with:", test.exclusion + "\r"),
                         Status("Enter new date [mm/dd/yy]", "12/25/89\r"), Status("Enter new time [hh:mm]", "23:59\r"),
                         Status("Any key to continue ...", "")}));
    // One line per file as the file system now reports it, black on green.
    for (std::size_t i = 0; i < test.stamped.size(); ++i) {
      const int row = 7 + static_cast<int>(i);
      // 17 cells of name and 15 of date and time. The eight host files fill rows 7 to 14, and row
      // 15 must then be blank.
      EXPECT_EQ(h->Text(row, 23, 32), Padded(test.stamped[i], 17) + "12/25/89  23:59") << "row " << row;
      EXPECT_TRUE(Colours(*h, row, 23, 32, 0, 2));
    }
    EXPECT_TRUE(Blank(h->Text(7 + static_cast<int>(test.stamped.size()), 22, 52)));
    h->Send(" ");
    Finish(*h);

    // Read after the program has ended, so this is what it left on the drive and not just what it
    // displayed.
    for (const std::string& name : test.stamped) EXPECT_EQ(test.stampOf(name), "12/25/89 23:59") << name;
    for (const std::string& name : test.untouched) EXPECT_EQ(test.stampOf(name), OldStamp) << name;
  }
  EXPECT_TRUE(ImageIsClean(a()));
}

TEST_F(CommandsE2ETest, LocateListsEveryMatchOfTheDriveAndPrintsAHardCopy) {
  auto h = Start();
  Choose(*h, 6);
  // The specification is typed in small letters and must find names in capitals, in the root and
  // below it.
  ASSERT_TRUE(Run(*h, {DrivePrompt("c"), Status("Enter file specification:", "readme.txt\r"),
                       Status("Create Hard Copy [y/n]?", "y"), Status("Any key to continue ...", "")}));
  EXPECT_EQ(h->Text(6, 22, 20), "C:\\DOCS\\README.TXT  ");
  EXPECT_EQ(h->Text(7, 22, 20), "C:\\README.TXT       ");
  EXPECT_TRUE(Colours(*h, 6, 22, 18, 15, 2));
  EXPECT_TRUE(Colours(*h, 7, 22, 13, 15, 2));
  EXPECT_TRUE(Blank(h->Text(8, 22, 50)));
  h->Send(" ");
  Finish(*h);

  // Name field as stored, then size, date and time at columns 50, 60 and 70.
  EXPECT_EQ(tree_.Read("printer.txt"), Join({Padded("C:\\DOCS\\README.TXT", 49) + Padded(" 13", 10) + "03/17/89  10:05",
                                       Padded("C:\\README.TXT", 49) + Padded(" " + std::to_string(ViewText.size()), 10) +
                                           "03/17/89  10:05"}));
}

TEST_F(CommandsE2ETest, ViewFileFlowsTheTextThroughTheFramedWindow) {
  // Every line break with the blanks round it has become one blank. The 95 characters flow on
  // regardless of words: row 7 takes 52 and ends in "and kee", and row 8 goes on with "ps on
  // running" and is padded from 43 to 52.
  const std::string page =
      " The quick brown fox jumps over the lazy dog and keeps on running through the field until dusk.";
  auto h = Start();
  Choose(*h, 7);
  ASSERT_TRUE(Run(*h, {DrivePrompt("c"), Picker(" \r"), Status("Enter file specification:", "readme.txt\r"),
                       Status("Continue [y/n]?", "")}));
  // A single frame in light grey on black round ten rows of 52 cells.
  EXPECT_EQ(h->Text(6, 21, 3), "┌──");
  EXPECT_EQ(h->Text(6, 74, 1), "┐");
  EXPECT_EQ(h->Text(17, 21, 1), "└");
  EXPECT_EQ(h->Text(17, 74, 1), "┘");
  EXPECT_EQ(h->Text(10, 21, 1), "│");
  EXPECT_TRUE(Colours(*h, 6, 21, 54, 7, 0));
  EXPECT_EQ(h->Text(7, 22, 52), page.substr(0, 52));
  EXPECT_EQ(h->Text(8, 22, 52), Padded(page.substr(52), 52));
  EXPECT_TRUE(Colours(*h, 7, 22, 52, 7, 0));
  EXPECT_TRUE(Blank(h->Text(9, 22, 52)));
  h->Send("y");
  ASSERT_TRUE(Run(*h, {Status("End of C:\\README.TXT.", "")}));
  // The page must still stand in the window while the status line tells of the end.
  EXPECT_EQ(h->Text(7, 22, 52), page.substr(0, 52));
  Finish(*h);
}

TEST_F(CommandsE2ETest, VolumeIdShowsTheLabelInItsField) {
  // A label is given with its blanks up to eleven characters; an empty one stands for a drive that
  // shows no label field.
  const struct {
    std::string drive, line, label;
  } cases[] = {
      {"a", "Volume Id of drive A: is ", "KORVANE    "},
      {"c", "Drive C: has no Volume Id.", ""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.line);
    auto h = Start();
    Choose(*h, 9);
    ASSERT_TRUE(Run(*h, {Status("Drive", ""), DrivePrompt(test.drive), Status("Press any key to continue.", "")}));
    const int length = static_cast<int>(test.line.size());
    EXPECT_EQ(h->Text(7, 23, length), test.line);
    EXPECT_TRUE(Colours(*h, 7, 23, length, 15, 2));
    // The label field is eleven cells of light cyan on blue, its blanks included.
    const int field = 23 + length;
    EXPECT_EQ(h->Text(7, field, static_cast<int>(test.label.size())), test.label);
    EXPECT_TRUE(Colours(*h, 7, field, static_cast<int>(test.label.size()), 11, 1));
    // The cell behind the field must be green again. With no label this is the cell right after
    // the sentence, which shows that no empty blue field was drawn.
    EXPECT_EQ(h->Background(7, field + static_cast<int>(test.label.size())), 2);
    h->Send(" ");
    Finish(*h);
  }
}

TEST_F(CommandsE2ETest, DriveInfoShowsTheFiguresOfTheImage) {
  // The figures as dosfstools and mtools see them.
  std::string info, listing;
  // Taken before the program starts, so the expected figures come from the image as the fixture
  // made it.
  ASSERT_TRUE(Succeeds("minfo -i " + Quoted(a()) + " ::", info));
  ASSERT_TRUE(Succeeds("mdir -i " + Quoted(a()) + " ::", listing));
  // Gives the number in the pattern's first group. mdir parts thousands with blanks, so "1 457
  // 664" has to become 1457664 before it is read.
  const auto figure = [&](const std::string& text, const char* pattern) {
    std::smatch found;
    EXPECT_TRUE(std::regex_search(text, found, std::regex(pattern))) << pattern << "\n" << text;
    std::string digits = found.empty() ? "0" : found[1].str();
    std::erase(digits, ' ');
    return std::stoll(digits);
  };
  const long long bytesPerSector = figure(info, R"(sector size: (\d+) bytes)");
  const long long sectorsPerCluster = figure(info, R"(cluster size: (\d+) sectors)");
  // What is left for files after the boot sectors, the FATs and the root directory with its 32
  // bytes a slot. A standard 1.44M diskette gives 2880 - 1 - 2 * 9 - 224 * 32 / 512 = 2847.
  const long long dataSectors = figure(info, R"(small size: (\d+) sectors)") -
                                figure(info, R"(reserved \(boot\) sectors: (\d+))") -
                                figure(info, R"(fats: (\d+))") * figure(info, R"(sectors per fat: (\d+))") -
                                figure(info, R"(root directory slots: (\d+))") * 32 / bytesPerSector;
  // Rounds down: sectors at the end that do not fill a cluster do not count.
  const long long totalClusters = dataSectors / sectorsPerCluster;
  const long long freeBytes = figure(listing, R"(([\d ]+) bytes free)");
  const long long totalBytes = totalClusters * sectorsPerCluster * bytesPerSector;
  // In the order of the labels below; the two arrays are read with one index.
  const long long figures[] = {totalClusters, sectorsPerCluster, bytesPerSector,
                               freeBytes / (sectorsPerCluster * bytesPerSector), totalBytes,
                               totalBytes - freeBytes, freeBytes};
  // Each is 16 cells wide and set to the right. From column 22, with one blank after it, that puts
  // every value's field in column 39.
  const char* const labels[] = {" Total Clusters:", "Sectors/Cluster:", "   Bytes/Sector:", "  Free Clusters:",
                                "    Total Bytes:", "     Bytes Used:", "     Bytes Free:"};

  auto h = Start();
  Choose(*h, 8);
  ASSERT_TRUE(Run(*h, {DrivePrompt("a"), Status("Press any key when ready ...", "")}));
  EXPECT_EQ(h->Text(7, 22, 42), "           Type: 3.5 inch DS/HD, or Other.");
  EXPECT_TRUE(Colours(*h, 7, 22, 16, 0, 2));
  EXPECT_TRUE(Colours(*h, 7, 39, 25, 14, 2));
  for (int i = 0; i < 7; ++i) {
    const std::string value = " " + std::to_string(figures[i]) + " ";
    EXPECT_EQ(h->Text(8 + i, 22, 17 + static_cast<int>(value.size())), std::string(labels[i]) + " " + value);
    EXPECT_TRUE(Colours(*h, 8 + i, 22, 16, 0, 2));
    EXPECT_TRUE(Colours(*h, 8 + i, 39, static_cast<int>(value.size()), 14, 2));
  }
  h->Send(" ");
  Finish(*h);
}

}  // namespace
