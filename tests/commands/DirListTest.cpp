/*
 * Drives the directory list command through a scripted keyboard and checks the screen, the status
 * texts and the print-out. Each rig test sets up drives and files first, then runs menu item 3
 * with its keys, and only then looks at results. AtScriptKey(n) counts the script's keys from 0
 * and gives the screen as it stood when that key was due. Expected rows mostly come from
 * DirListLine, whose own layout is pinned by literal texts in the first and last tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "commands/DirList.h"
#include "support/CommandRig.h"

namespace {

// Two digits keep the order by name equal to the order by number: F09.TXT sorts before F10.TXT,
// where F9.TXT would come after it.
std::string Name(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "F%02d.TXT", i);
  return name;
}

// A drive C: whose root holds count files F01.TXT .. of i bytes each.
void AddNumberedFiles(CommandRig& rig, int count) {
  rig.AddDrive('C');
  // Created from the highest number down, so rows in rising order do not just repeat the order of
  // creation. The size equals the number, which ties each row to its file.
  for (int i = count; i >= 1; --i) rig.AddFile('C', Name(i), std::string(static_cast<std::size_t>(i), 'x'));
}

}  // namespace

TEST(DirListLineTest, PutsSizeDateAndTimeInTheirColumns) {
  // A directory's row, which only a search for directories finds, shows no size.
  EXPECT_EQ(DirListLine({"SUB         ", 4096, {1995, 6, 7, 8, 9}, true}), "SUB                 <DIR>       06/07/95    08:09");
  // The pieces are the columns: 20 characters of name, 12 of size, 12 of date and 5 of time, 49 in
  // all.
  EXPECT_EQ(DirListLine({"CONFIG.SYS  ", 512, {1989, 3, 17, 10, 5}}),
            "CONFIG.SYS          " " 512        " "03/17/89    " "10:05");
  // The largest size text still leaves a blank before the date.
  const std::string line = DirListLine({"A", 2147483647, {1980, 1, 1, 0, 0}});
  // Ten digits with a blank on either side fill the 12 characters of the size column exactly. The
  // eleven digits tested below make the line one character longer and move the date one column to
  // the right.
  EXPECT_EQ(line.substr(20, 12), " 2147483647 ");
  EXPECT_EQ(line.size(), 49u);
  // So does a host file's size of twelve characters.
  EXPECT_EQ(DirListLine({"A", 10000000000, {1980, 1, 1, 0, 0}}).substr(20), " 10000000000 01/01/80    00:00");
}

// Each size would show up wrongly if it passed through 32 bits: 3000000000 would turn negative as
// a signed number, 4294967297 would become 1 and 10000000000 would become 1410065408. Sparse files
// give these lengths without filling the disk.
TEST(DirListTest, ShowsTheRealSizesOfHostFilesPast32Bits) {
  CommandRig rig;
  rig.AddDrive('C');
  rig.AddSparseFile('C', "big.dat", 3000000000);
  rig.AddSparseFile('C', "huge.dat", 10000000000);
  rig.AddSparseFile('C', "past4gib.dat", 4294967297);
  rig.Run(3, Keys({"C", " "}));

  const Screen& screen = rig.AtScriptKey(1);
  EXPECT_EQ(ShownText(screen, 6, 22, 52), DirListLine({"BIG.DAT", 3000000000, {1989, 3, 17, 10, 5}}));
  EXPECT_EQ(ShownText(screen, 7, 22, 52), DirListLine({"HUGE.DAT", 10000000000, {1989, 3, 17, 10, 5}}));
  EXPECT_EQ(ShownText(screen, 8, 22, 52), DirListLine({"PAST4GIB.DAT", 4294967297, {1989, 3, 17, 10, 5}}));
  EXPECT_EQ(screen.At(6, 75).ch, 0xBA);  // the frame is whole
}

TEST(DirListTest, DeepDirectoryIsCutBeforeTheCountKeepingItsLastDirectory) {
  CommandRig rig;
  rig.AddDrive('C');
  rig.AddFile('C', "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/INNER.TXT", "abc");
  // Four times Down goes from the root to the deepest directory, the blank flags it and Enter
  // accepts. The last blank, key 7, ends the list, so the screen is taken there.
  rig.Run(3, Keys({"C", Key::Down, Key::Down, Key::Down, Key::Down, " ", Key::Enter, " "}));

  const Screen& screen = rig.AtScriptKey(7);
  // The full path has 39 characters and the field 29, from column 16 up to the count at column 45.
  // Keeping two directories takes 25 characters; a third would need 34.
  EXPECT_EQ(ShownText(screen, 21, 16, 29), "C:\\...\\CCCCCCCC\\DDDDDDDD\\");
  EXPECT_EQ(ShownText(screen, 21, 45, 30), " 1 files found.");
  EXPECT_EQ(ShownText(screen, 6, 22, 52), DirListLine({"INNER.TXT", 3, {1989, 3, 17, 10, 5}}));
}

TEST(DirListTest, ListsTheFilesOfTheRootSortedByName) {
  CommandRig rig;
  rig.AddDrive('C');
  // Added out of order and partly in lower case, so the rows below show both the sorting and the
  // upper-case names. ALPHA has neither an extension nor any content.
  rig.AddFile('C', "zeta.txt", std::string(512, 'z'), "1989-03-17 10:05");
  rig.AddFile('C', "ALPHA", "", "2005-12-01 23:59");
  rig.AddFile('C', "mid.dat", "12345", "1980-01-01 00:00");
  // With no subdirectory on the drive there is no directory to choose, so the list follows the
  // drive letter at once and the blank ends it.
  rig.Run(3, Keys({"C", " "}));

  const Screen& screen = rig.AtScriptKey(1);
  EXPECT_EQ(ShownText(screen, 21, 16, 29), "C:\\");
  EXPECT_EQ(ShownText(screen, 21, 45, 30), " 3 files found.");
  EXPECT_EQ(screen.At(21, 45).attr, 0x0B);
  EXPECT_EQ(ShownText(screen, 6, 22, 52), DirListLine({"ALPHA", 0, {2005, 12, 1, 23, 59}}));
  EXPECT_EQ(ShownText(screen, 7, 22, 52), DirListLine({"MID.DAT", 5, {1980, 1, 1, 0, 0}}));
  EXPECT_EQ(ShownText(screen, 8, 22, 52), DirListLine({"ZETA.TXT", 512, {1989, 3, 17, 10, 5}}));
  EXPECT_EQ(ShownText(screen, 9, 22, 52), "");
  EXPECT_EQ(screen.At(6, 22).attr, 0x2F);
  EXPECT_EQ(ShownText(screen, 23, 16, 59), "Any key to continue ...");
  EXPECT_TRUE(rig.MenuShownAfter());
}

TEST(DirListTest, ListsTheFlaggedSubdirectory) {
  CommandRig rig;
  rig.AddDrive('C');
  rig.AddFile('C', "ROOT.TXT");
  rig.AddFile('C', "SUB/INNER.TXT", "abc");
  // Down to \SUB\, flag it, Enter; then the key that ends the list.
  rig.Run(3, Keys({"C", Key::Down, " ", Key::Enter, " "}));

  const Screen& screen = rig.AtScriptKey(4);
  EXPECT_EQ(ShownText(screen, 21, 16, 29), "C:\\SUB\\");
  EXPECT_EQ(ShownText(screen, 6, 22, 52), DirListLine({"INNER.TXT", 3, {1989, 3, 17, 10, 5}}));
  // An empty second row shows that ROOT.TXT, which lies outside the flagged directory, was not
  // listed.
  EXPECT_EQ(ShownText(screen, 7, 22, 52), "");
  EXPECT_TRUE(rig.MenuShownAfter());
}

TEST(DirListTest, OfSeveralFlaggedDirectoriesListsTheLastItNames) {
  CommandRig rig;
  rig.AddDrive('C');
  rig.AddFile('C', "ONE/FIRST.TXT");
  rig.AddFile('C', "TWO/SECOND.TXT");
  // Flag \ONE\ and \TWO\ (the table holds \, \ONE\, \TWO\ in the host's order).
  rig.Run(3, Keys({"C", Key::Down, " ", Key::Down, " ", Key::Enter, " "}));

  const Screen& screen = rig.AtScriptKey(6);
  const std::string directory = ShownText(screen, 21, 16, 29);
  const std::string listed = ShownText(screen, 6, 22, 52);
  // The host does not promise an order for ONE and TWO, so either may be the last. What must hold
  // is that the heading and the file belong to the same directory.
  EXPECT_TRUE((directory == "C:\\TWO\\" && listed.starts_with("SECOND.TXT")) ||
              (directory == "C:\\ONE\\" && listed.starts_with("FIRST.TXT")))
      << directory << " / " << listed;
  // Just one directory's file is listed, not the files of both.
  EXPECT_EQ(ShownText(screen, 7, 22, 52), "");
}

TEST(DirListTest, EmptyDirectorySaysNoFilesFound) {
  CommandRig rig;
  rig.AddDrive('C');
  // The script holds no key after the drive letter: the message has to go by itself after about
  // three seconds and lead back to the menu.
  rig.Run(3, Keys({"C"}));
  EXPECT_NEAR(rig.SecondsShown("No files found."), 3.0, 0.1);
  EXPECT_TRUE(rig.MenuShownAfter());
}

TEST(DirListTest, TenFilesAreShownDirectlyElevenInTheViewer) {
  {
    CommandRig rig;
    AddNumberedFiles(rig, 10);
    rig.Run(3, Keys({"C", " "}));  // no print-out question follows
    const Screen& screen = rig.AtScriptKey(1);
    // Ten files fill rows 6 to 15, so the tenth stands in row 15. One more file brings up the
    // viewer instead, whose first line is in row 7 below its frame.
    EXPECT_EQ(ShownText(screen, 15, 22, 52), DirListLine({Name(10), 10, {1989, 3, 17, 10, 5}}));
    EXPECT_EQ(ShownText(screen, 23, 16, 59), "Any key to continue ...");
    EXPECT_TRUE(rig.MenuShownAfter());
  }
  {
    CommandRig rig;
    AddNumberedFiles(rig, 11);
    rig.UsePrinterFile();
    // Esc leaves the viewer and n answers the question that follows, so key 1 finds the viewer on
    // the screen and key 2 the question.
    rig.Run(3, Keys({"C", Key::Esc, "n"}));
    const Screen& viewer = rig.AtScriptKey(1);
    EXPECT_EQ(viewer.At(6, 21).ch, 201);  // the viewer's double frame, black on green
    EXPECT_EQ(viewer.At(6, 21).attr, 0x20);
    EXPECT_EQ(ShownText(viewer, 7, 22, 50), DirListLine({Name(1), 1, {1989, 3, 17, 10, 5}}));
    EXPECT_EQ(ShownText(viewer, 23, 16, 59), "Valid keys: Home/PgUp/PgDn/End/Up,Dn Arrow/Esc");
    EXPECT_EQ(ShownText(rig.AtScriptKey(2), 23, 16, 59), "Would you like a print out [y/n] ?");
    // The file is missing altogether, not just empty: a refusal must not even open the printer.
    EXPECT_FALSE(std::filesystem::exists(rig.temp / "printer.out"));
    EXPECT_TRUE(rig.MenuShownAfter());
  }
}

TEST(DirListTest, PrintOutHasHeadingBlankLineAndTheLines) {
  for (const char* yes : {"y", "Y"}) {
    CommandRig rig;
    AddNumberedFiles(rig, 11);
    rig.UsePrinterFile();
    rig.Run(3, Keys({"C", Key::Esc, yes}));

    std::string expected;
    for (int i = 1; i <= 11; ++i) {
      expected += DirListLine({Name(i), i, {1989, 3, 17, 10, 5}}) + "\r\n";
    }
    const std::string printed = rig.PrinterOutput();
    std::smatch heading;
    // The time of day is matched by its form only, while the date is fixed. ASSERT stops the test
    // on a mismatch, because the comparison below needs the match.
    ASSERT_TRUE(std::regex_search(printed, heading,
                                  std::regex(R"(^Directory list of C:\\ as it appeared on 03-05-1989 at \d\d:\d\d:\d\d\r\n\r\n)")))
        << printed;
    // The suffix is everything after the heading and its blank line, so an extra line or a form
    // feed at the end would fail here too.
    EXPECT_EQ(heading.suffix().str(), expected);
    EXPECT_TRUE(rig.MenuShownAfter());
  }
}

TEST(DirListTest, OtherKeysAtThePrintQuestionPrintNothing) {
  // Enter is among the keys to show that the question has no yes as its default.
  for (KeyCode key : {KeyCode{'n'}, Key::Enter, Key::Down, KeyCode{'x'}}) {
    CommandRig rig;
    AddNumberedFiles(rig, 11);
    rig.UsePrinterFile();
    rig.Run(3, Keys({"C", Key::Esc, key}));
    EXPECT_FALSE(std::filesystem::exists(rig.temp / "printer.out")) << key;
    EXPECT_TRUE(rig.MenuShownAfter());
  }
}

TEST(DirListTest, MissingPrinterGoesToTheErrorTrapWithoutRetry) {
  CommandRig rig;
  AddNumberedFiles(rig, 11);
  // No printer file is set up here, so the first y meets a missing printer. The script has no
  // answer for a retry question, and the loop below checks that none was put.
  rig.Run(3, Keys({"C", Key::Esc, "y"}));
  const auto texts = rig.StatusTexts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Device Timeout."), texts.end());
  for (const std::string& text : texts) EXPECT_EQ(text.find("Retry?"), std::string::npos) << text;
  EXPECT_TRUE(rig.MenuShownAfter());
}

TEST(DirListTest, PrinterFailingMidPrintOffersARetry) {
  CommandRig rig;
  AddNumberedFiles(rig, 11);
  rig.UsePrinterFile("/dev/full");  // takes no line: every write fails
  // The first y asks for the print-out, the second accepts the retry and n declines the next one.
  // Two failed attempts make the message appear twice.
  rig.Run(3, Keys({"C", Key::Esc, "y", "y", "n"}));
  const auto texts = rig.StatusTexts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), WithRetryQuestion("Device Fault.")), 2);
  EXPECT_TRUE(rig.MenuShownAfter());
}

// The lines of a directory, byte for byte as a list and a print-out have
// always shown them: sizes of every width (a sparse file of ten gigabytes
// among them), an empty file and stamps either side of 2000. A directory is
// no file of the list.
TEST(DirListTest, GoldenLinesOnScreenAndInThePrintOut) {
  CommandRig rig;
  rig.AddDrive('C');
  rig.AddSparseFile('C', "BIG.DAT", 123456789, "1999-12-31 23:59");
  rig.AddSparseFile('C', "HUGE.DAT", 10000000000, "2000-01-01 00:00");
  rig.AddFile('C', "EMPTY.TXT", "", "1980-01-01 00:00");
  rig.AddFile('C', "NEW.TXT", "12345", "2024-02-29 12:34");
  // Seven files of 11 to 77 bytes bring the list to eleven, the smallest number that opens the
  // viewer and so offers a print-out.
  for (int i = 1; i <= 7; ++i) rig.AddFile('C', Name(i), std::string(static_cast<std::size_t>(i) * 11, 'x'));
  rig.AddDirectory('C', "SUB");
  rig.tree.Stamp("C/SUB", 1995, 6, 7, 8, 9, 0);
  rig.UsePrinterFile();
  // SUB makes the directory choice appear, so the blank flags the root and Enter accepts it. Esc
  // is therefore key 3, and the viewer is on the screen then.
  rig.Run(3, Keys({"C", " ", Key::Enter, Key::Esc, "y"}));

  const std::vector<std::string> golden{
      "BIG.DAT              123456789  12/31/99    23:59",
      "EMPTY.TXT            0          01/01/80    00:00",
      "F01.TXT              11         03/17/89    10:05",
      "F02.TXT              22         03/17/89    10:05",
      "F03.TXT              33         03/17/89    10:05",
      "F04.TXT              44         03/17/89    10:05",
      "F05.TXT              55         03/17/89    10:05",
      "F06.TXT              66         03/17/89    10:05",
      "F07.TXT              77         03/17/89    10:05",
      "HUGE.DAT             10000000000 01/01/00    00:00",
      "NEW.TXT              5          02/29/24    12:34",
  };
  // The viewer shows the first ten; the print-out has them all.
  const Screen& viewer = rig.AtScriptKey(3);
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(ShownText(viewer, 7 + static_cast<int>(i), 22, 50), golden[i]) << i;
  std::string expected;
  for (const std::string& line : golden) expected += line + "\r\n";
  const std::string printed = rig.PrinterOutput();
  // Without this guard a print-out that is too short would make the subtraction below wrap around,
  // and substr would throw instead of reporting a failed check.
  ASSERT_GT(printed.size(), expected.size());
  EXPECT_EQ(printed.substr(printed.size() - expected.size()), expected);
  EXPECT_TRUE(printed.starts_with("Directory list of C:\\ as it appeared on 03-05-1989 at ")) << printed;
}
