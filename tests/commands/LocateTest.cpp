/*
 * Checks the file search of menu item 6 and its printed hard copy, from the layout of one printed
 * row up to whole runs of the command. Apart from the direct check of the row layout, a test fills
 * drive C:, sets up a printer if it wants one, and only then runs a key script: drive, pattern,
 * Enter, the answer to the hard copy question and the keys that end the run. The results are read
 * from screens kept as script keys were asked for and from the printer's output. One test takes
 * its expected names from the system's own find, so the search is not measured against itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "commands/Locate.h"
#include "drive/DosName.h"
#include "support/CommandRig.h"
#include "support/ImageFixture.h"

namespace {

// The full names of a hard copy: columns 1..49 of each line that starts with a drive.
std::vector<std::string> PrintedNames(const std::string& printed) {
  std::vector<std::string> names;
  std::istringstream in(printed);
  for (std::string line; std::getline(in, line);) {
    // Rows that carry on a long name or move a date down start with blanks, so the colon test
    // passes over them and a file counts once.
    if (line.size() > 1 && line[1] == ':') {
      // The size text begins in column 50 with a blank, so 49 columns never take in a digit. A
      // longer name that has its own line is cut here too, which does no harm while only padding
      // lies beyond column 49.
      names.push_back(WithoutTrailingBlanks(line.substr(0, std::min<std::size_t>(line.size(), 49))));
    }
  }
  return names;
}

// What find, a tool we did not write, finds under the root for a
// case-insensitive name pattern, written as DOS full names of drive C:.
std::set<std::string> FoundByFind(const std::filesystem::path& root, const std::string& pattern) {
  std::set<std::string> names;
  // Running find from inside the root makes its lines start with "./", which the loop below relies
  // on.
  std::istringstream in(
      RunTool("cd " + ShellQuote(root.string()) + " && find . -type f -iname " + ShellQuote(pattern)).output);
  for (std::string line; std::getline(in, line);) {
    // Dropping the dot turns "./docs/readme.txt" into "C:/docs/readme.txt", and the next two steps
    // make it "C:\DOCS\README.TXT".
    std::string name = "C:" + line.substr(1);
    std::replace(name.begin(), name.end(), '/', '\\');
    names.insert(UpperAscii(name));
  }
  return names;
}

}  // namespace

TEST(HardCopyLinesTest, MovesFieldsToTheirColumnsAndContinuesLongNames) {
  // The longest name that still shares its line: 37 characters of path and a 12-character name
  // field make 49. With " 12" and seven blanks the date then starts after 59 characters.
  const std::string name49 = "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDD\\NOTES.TXT   ";
  ASSERT_EQ(name49.size(), 49u);
  EXPECT_EQ(HardCopyLines({name49, 12, {1989, 3, 17, 10, 5}}),
            (std::vector<std::string>{name49 + " 12" + std::string(7, ' ') + "03/17/89  10:05"}));

  // One more D makes 50 characters, which would run into the size column, so size and date go to a
  // second line at their usual columns.
  const std::string name50 = "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDD\\NOTES.TXT   ";
  EXPECT_EQ(HardCopyLines({name50, 12, {1989, 3, 17, 10, 5}}),
            (std::vector<std::string>{name50, std::string(49, ' ') + " 12" + std::string(7, ' ') + "03/17/89  10:05"}));

  // A directory's row, which only a search for directories finds, shows no size.
  EXPECT_EQ(HardCopyLines({"C:\\SUB        ", 4096, {1995, 6, 7, 8, 9}, true}),
            (std::vector<std::string>{"C:\\SUB                                           <DIR>     06/07/95  08:09"}));

  // A size text of eleven characters reaches the date's column.
  EXPECT_EQ(HardCopyLines({"C:\\BIG.DAT      ", 2147483647, {1989, 3, 17, 10, 5}}),
            (std::vector<std::string>{"C:\\BIG.DAT" + std::string(39, ' ') + " 2147483647",
                                      std::string(59, ' ') + "03/17/89  10:05"}));
}

TEST(LocateTest, FindsWhatFindFinds) {
  CommandRig rig;
  const auto root = rig.AddDrive('C');
  for (const char* file : {"readme.txt", "NOTES.TXT", "a.dat", "docs/readme.txt", "docs/Guide.TXT",
                           "docs/old/notes.txt", "docs/old/x.bak", "src/main.c", "src/util/notes.txt",
                           "src/util/README", "empty/deep/er/r.txt"}) {
    rig.AddFile('C', file);
  }
  struct Case {
    const char* typed;
    const char* findPattern;
  };
  // The two patterns differ where DOS and find disagree: "*.*" and "r*.*" also match names without
  // an extension, such as README, while find would insist on the dot.
  for (const Case& search : {Case{"*.txt", "*.txt"}, Case{"notes.txt", "notes.txt"}, Case{"r*.*", "r*"},
                             Case{"*.bak", "*.bak"}, Case{"*.*", "*"}, Case{"none.xyz", "none.xyz"}}) {
    SCOPED_TRACE(search.typed);
    // Every pattern gets its own rig and copy of the tree, so the printer output holds the rows of
    // one search only.
    CommandRig run;
    std::filesystem::copy(root, run.AddDrive('C'), std::filesystem::copy_options::recursive);
    run.UsePrinterFile();
    const std::set<std::string> expected = FoundByFind(root, search.findPattern);
    // Esc leaves the viewer; for ten lines or fewer it is the key that ends the list.
    run.Run(6, Keys({"C", search.typed, Key::Enter, "y", Key::Esc}));

    const std::vector<std::string> printed = PrintedNames(run.PrinterOutput());
    EXPECT_EQ(std::set<std::string>(printed.begin(), printed.end()), expected);
    // Comparing sets would hide a file printed twice; the count brings it to light.
    EXPECT_EQ(printed.size(), expected.size());
    EXPECT_TRUE(std::is_sorted(printed.begin(), printed.end()));
    EXPECT_TRUE(run.MenuShownAfter());
  }
}

TEST(LocateTest, ListsFullNamesAndPrintsTheHardCopy) {
  CommandRig rig;
  rig.AddDrive('C');
  rig.AddFile('C', "DOS/COMMAND.COM", std::string(1234, 'c'), "1991-04-09 06:00");
  rig.AddFile('C', "AUTOEXEC.BAT", "x", "1989-03-17 10:05");
  rig.UsePrinterFile();
  rig.Run(6, Keys({"C", "*.*", Key::Enter, "Y", " "}));

  // Script keys count from 0 and typed text counts by character: C is 0, "*.*" is 1 to 3, Enter 4,
  // Y 5. Key 6 is the blank that ends the list, so this screen shows the list complete.
  const Screen& list = rig.AtScriptKey(6);
  EXPECT_EQ(ShownText(list, 6, 22, 52), "C:\\AUTOEXEC.BAT");
  EXPECT_EQ(ShownText(list, 7, 22, 52), "C:\\DOS\\COMMAND.COM");
  EXPECT_EQ(ShownText(list, 23, 16, 59), "Any key to continue ...");
  EXPECT_EQ(rig.PrinterOutput(),
            "C:\\AUTOEXEC.BAT" + std::string(3 + 31, ' ') + " 1" + std::string(8, ' ') + "03/17/89  10:05\r\n" +
                "C:\\DOS\\COMMAND.COM " + std::string(30, ' ') + " 1234" + std::string(5, ' ') +
                "04/09/91  06:00\r\n");
  EXPECT_TRUE(rig.MenuShownAfter());
}

TEST(LocateTest, HardCopyShowsTheRealSizeOfAHostFilePast32Bits) {
  CommandRig rig;
  rig.AddDrive('C');
  // 3000000000 lies above 2147483647, the largest signed 32-bit value, so a size held in such a
  // number would print wrongly.
  rig.AddSparseFile('C', "BIG.DAT", 3000000000, "1991-04-09 06:00");
  rig.UsePrinterFile();
  rig.Run(6, Keys({"C", "*.*", Key::Enter, "Y", " "}));

  // The eleven-character size text reaches the date's column, which
  // therefore starts a line of its own.
  EXPECT_EQ(rig.PrinterOutput(), "C:\\BIG.DAT" + std::string(39, ' ') + " 3000000000\r\n" + std::string(59, ' ') +
                                     "04/09/91  06:00\r\n");
  EXPECT_TRUE(rig.MenuShownAfter());
}

TEST(LocateTest, HardCopyQuestionComesBeforeTheSearch) {
  CommandRig rig;
  rig.AddDrive('C');
  rig.AddFile('C', "A.TXT");
  rig.UsePrinterFile();
  rig.Run(6, Keys({"C", "*.*", Key::Enter, "x", Key::Enter, "n", " "}));
  // Keys other than y and n leave the question standing.
  EXPECT_EQ(ShownText(rig.AtScriptKey(6), 23, 16, 59), "Create Hard Copy [y/n]?");
  EXPECT_EQ(ShownText(rig.AtScriptKey(8), 6, 22, 52), "C:\\A.TXT");
  // A printer file is set up, yet answering n must not even create it.
  EXPECT_FALSE(std::filesystem::exists(rig.temp / "printer.out"));
  EXPECT_TRUE(rig.MenuShownAfter());
}

TEST(LocateTest, PrinterNotReadyCancelsTheHardCopySilently) {
  CommandRig rig;
  rig.AddDrive('C');
  rig.AddFile('C', "A.TXT");
  // No printer file is set up here, which is what makes the printer not ready. The y is still
  // accepted, and the blank ends the list as usual.
  rig.Run(6, Keys({"C", "*.*", Key::Enter, "y", " "}));
  for (const std::string& text : rig.StatusTexts()) {
    EXPECT_EQ(text.find("Device"), std::string::npos) << text;
  }
  EXPECT_TRUE(rig.MenuShownAfter());
}

TEST(LocateTest, ElevenFilesOpenTheViewerAndNothingFoundIsAnEmptyList) {
  {
    CommandRig rig;
    rig.AddDrive('C');
    // Eleven files, d/a.txt to d/k.txt, are one more than the plain list takes.
    for (char c = 'a'; c < 'a' + 11; ++c) rig.AddFile('C', std::string("d/") + c + ".txt");
    rig.Run(6, Keys({"C", "*.txt", Key::Enter, "n", Key::Esc}));
    const Screen& viewer = rig.AtScriptKey(8);
    EXPECT_EQ(ShownText(viewer, 23, 16, 59), "Valid keys: Home/PgUp/PgDn/End/Up,Dn Arrow/Esc");
    EXPECT_EQ(viewer.At(6, 21).attr, 0x20);
    // The viewer's first name stands on row 7, one lower than in the plain list.
    EXPECT_EQ(ShownText(viewer, 7, 22, 50), "C:\\D\\A.TXT");
    EXPECT_TRUE(rig.MenuShownAfter());
  }
  {
    CommandRig rig;
    rig.AddDrive('C');
    rig.AddFile('C', "A.TXT");
    rig.Run(6, Keys({"C", "*.bak", Key::Enter, "n", " "}));
    const Screen& list = rig.AtScriptKey(8);
    EXPECT_EQ(ShownText(list, 23, 16, 59), "Any key to continue ...");
    EXPECT_EQ(ShownText(list, 6, 22, 52), "");
    EXPECT_TRUE(rig.MenuShownAfter());
  }
}

TEST(LocateTest, PrinterFailingMidPrintOffersARetry) {
  CommandRig rig;
  rig.AddDrive('C');
  rig.AddFile('C', "A.TXT");
  // /dev/full can be opened but refuses what is written to it, so the fault comes during printing
  // and not as a printer that is not ready.
  rig.UsePrinterFile("/dev/full");
  rig.Run(6, Keys({"C", "*.*", Key::Enter, "y", " ", "n"}));
  const auto texts = rig.StatusTexts();
  // Exactly one question: n gives up, whereas another try would fail again and ask twice.
  EXPECT_EQ(std::count(texts.begin(), texts.end(), WithRetryQuestion("Device Fault.")), 1);
  EXPECT_TRUE(rig.MenuShownAfter());
}

TEST(LocateTest, LongFullNamesStayInsideTheWorkAreaWithTheirNames) {
  CommandRig rig;
  rig.AddDrive('C');
  rig.AddFile('C', "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/LONGNAME.TXT");
  rig.AddFile('C', "SHORT.TXT");
  rig.UsePrinterFile();
  rig.Run(6, Keys({"C", "*.txt", Key::Enter, "Y", " "}));
  // This name has 51 characters; putting "..." in place of the first directory brings it down to
  // 46.
  const std::string name = "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\LONGNAME.TXT";
  const std::string cut = "C:\\...\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\LONGNAME.TXT";
  // All 53 cells are compared, blanks included, so remains of the uncut name would show.
  EXPECT_EQ(HeadlessConsole::Text(rig.AtScriptKey(8), 6, 22, 53), cut + std::string(53 - cut.size(), ' '));
  EXPECT_EQ(ShownText(rig.AtScriptKey(8), 7, 22, 53), "C:\\SHORT.TXT");
  // The hard copy is not cut.
  EXPECT_TRUE(rig.PrinterOutput().starts_with(name + "\r\n")) << rig.PrinterOutput();
  const Screen& after = rig.AtMenuAfter();
  EXPECT_EQ(after.At(6, 75).ch, 0xBA);  // the frame is whole
  // Text running over the right edge of the screen would carry on at the start of the next row.
  EXPECT_EQ(ShownText(after, 7, 1, 5), "");
  EXPECT_TRUE(rig.MenuShownAfter());
}

// The hard copy byte for byte as it has always been printed: a name too long
// for its line, sizes of every width (a nine-digit one runs into the date's
// column, an eleven-digit one moves the date to a line of its own), an empty
// file and stamps either side of 2000.
TEST(LocateTest, GoldenHardCopy) {
  CommandRig rig;
  rig.AddDrive('C');
  // Only the last two digits of a year are printed, so 2079 appears as 79 and 1980 below as 80.
  rig.AddFile('C', "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/LONG.TXT", "abc", "2079-12-31 23:58");
  // A blank and nine digits fill columns 50 to 59 exactly, leaving no gap before the date.
  rig.AddSparseFile('C', "BIG.DAT", 123456789, "1999-12-31 23:59");
  rig.AddSparseFile('C', "NEW/HUGE.DAT", 10000000000, "2000-01-01 00:00");
  rig.AddFile('C', "OLD/EMPTY.TXT", "", "1980-01-01 00:00");
  rig.UsePrinterFile();
  rig.Run(6, Keys({"C", "*.*", Key::Enter, "Y", " "}));

  EXPECT_EQ(rig.PrinterOutput(),
            "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\LONG.TXT    \r\n"
            "                                                  3        12/31/79  23:58\r\n"
            "C:\\BIG.DAT                                        12345678912/31/99  23:59\r\n"
            "C:\\NEW\\HUGE.DAT                                   10000000000\r\n"
            "                                                           01/01/00  00:00\r\n"
            "C:\\OLD\\EMPTY.TXT                                  0        01/01/80  00:00\r\n");
  EXPECT_TRUE(rig.MenuShownAfter());
}
