#include <gtest/gtest.h>

#include "commands/ViewFile.h"
#include "support/CommandRig.h"

namespace {

// The text window's 10 rows of 52 cells, in row order.
std::string WindowText(const Screen& screen) {
  std::string text;
  for (int row = 7; row <= 16; ++row) text += HeadlessConsole::Text(screen, row, 22, 52);
  return text;
}

std::string Padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// The script up to the file name: drive C:, no subdirectories, the name.
std::vector<KeyCode> Opening(const char* name) { return Keys({"C", name, Key::Enter}); }

std::vector<KeyCode> Then(std::vector<KeyCode> keys, const std::vector<KeyCode>& more) {
  keys.insert(keys.end(), more.begin(), more.end());
  return keys;
}

}  // namespace

TEST(ViewFileTest, ShowsTrimmedLinesJoinedByBlanksThenTheEnd) {
  CommandRig rig;
  rig.AddDrive('C');
  rig.AddFile('C', "read.me", "   first line   \r\n\r\nsecond\nthird\r");
  rig.Run(7, Then(Opening("read.me"), Keys({"x", "y"})));

  const Screen& page = rig.AtScriptKey(9);
  EXPECT_EQ(WindowText(page), Padded(" first line  second third", 520));
  EXPECT_EQ(page.At(6, 21).ch, 0xDA);  // single-line frame, light grey on black
  EXPECT_EQ(page.At(6, 21).attr, 0x07);
  EXPECT_EQ(page.At(7, 22).attr, 0x07);
  EXPECT_EQ(ShownText(page, 23, 16, 59), "Continue [y/n]?");
  EXPECT_EQ(WindowText(rig.AtScriptKey(10)), WindowText(page));  // x is ignored
  EXPECT_NEAR(rig.SecondsShown("End of C:\\READ.ME."), 2.0, 0.1);
  EXPECT_TRUE(rig.MenuShownAfter());
}

TEST(ViewFileTest, AFileIsViewedByTheAliasShownForIt) {
  // Names with ~ and - as Dir List shows them.
  for (const auto& [host, dos] : {std::pair<const char*, const char*>{"Meeting notes.txt", "MEETIN~1.TXT"},
                                  {"a-b.txt", "A-B.TXT"}}) {
    SCOPED_TRACE(dos);
    CommandRig rig;
    rig.AddDrive('C');
    rig.AddFile('C', host, std::string("text of ") + host);
    const std::string typed = dos;
    rig.Run(7, Then(Opening(typed.c_str()), Keys({"y"})));
    EXPECT_EQ(WindowText(rig.AtScriptKey(typed.size() + 2)), Padded(std::string(" text of ") + host, 520));
    EXPECT_NEAR(rig.SecondsShown("End of C:\\" + typed + "."), 2.0, 0.1);
  }
}

TEST(ViewFileTest, FortyShortLinesMakeTwoPages) {
  CommandRig rig;
  rig.AddDrive('C');
  std::string text, first, second;
  for (int i = 0; i < 40; ++i) {
    char line[16];
    std::snprintf(line, sizeof line, "LINE%06d", i);
    text += std::string(line) + "\r\n";
    (i < 25 ? first : second) += std::string(" ") + line;
  }
  rig.AddFile('C', "forty.txt", text);
  rig.Run(7, Then(Opening("forty.txt"), Keys({"Y", "Y"})));

  EXPECT_EQ(WindowText(rig.AtScriptKey(11)), Padded(first, 520));
  EXPECT_EQ(WindowText(rig.AtScriptKey(12)), Padded(second, 520));
  EXPECT_NEAR(rig.SecondsShown("End of C:\\FORTY.TXT."), 2.0, 0.1);
  EXPECT_TRUE(rig.MenuShownAfter());
}

TEST(ViewFileTest, APageEndsOnceItHolds275Characters) {
  CommandRig rig;
  rig.AddDrive('C');
  const std::string first(273, 'f');  // contributes 274: one short of a page
  rig.AddFile('C', "edge.txt", first + "\nNEXT\nLAST\n");
  rig.Run(7, Then(Opening("edge.txt"), Keys({"y", "y"})));
  EXPECT_EQ(WindowText(rig.AtScriptKey(10)), Padded(" " + first + " NEXT", 520));
  EXPECT_EQ(WindowText(rig.AtScriptKey(11)), Padded(" LAST", 520));
  EXPECT_TRUE(rig.MenuShownAfter());
}

TEST(ViewFileTest, EndMessageOfADeepPathStaysOnTheStatusLine) {
  CommandRig rig;
  rig.AddDrive('C');
  rig.AddFile('C', "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/LONGNAME.TXT", "text");
  // The picker lists \ and the five directories breadth-first: flag the deepest.
  rig.Run(7, Keys({"C", Key::Down, Key::Down, Key::Down, Key::Down, Key::Down, " ", Key::Enter, "longname.txt",
                   Key::Enter, "y"}));
  const std::string message = "End of C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\LONGNAME.TXT.";
  EXPECT_NEAR(rig.SecondsShown(message.substr(0, 59)), 2.0, 0.1);
  const Screen& after = rig.AtMenuAfter();
  EXPECT_EQ(after.At(23, 75).ch, 0xBA);
  EXPECT_EQ(after.At(24, 7).ch, 0xCD);
  EXPECT_TRUE(rig.MenuShownAfter());
}

TEST(ViewFileTest, NoEndsAtOnce) {
  CommandRig rig;
  rig.AddDrive('C');
  rig.AddFile('C', "a.txt", std::string(400, 'a') + "\n" + std::string(400, 'b') + "\n");
  rig.Run(7, Then(Opening("a.txt"), Keys({"n"})));
  EXPECT_EQ(rig.SecondsShown("End of C:\\A.TXT."), -1);
  EXPECT_TRUE(rig.MenuShownAfter());
}

TEST(ViewFileTest, EmptyFileShowsABlankWindowAndTheEnd) {
  CommandRig rig;
  rig.AddDrive('C');
  rig.AddFile('C', "empty.txt", "");
  rig.Run(7, Opening("empty.txt"));
  // No page is asked about: the script holds no answer.
  EXPECT_NEAR(rig.SecondsShown("End of C:\\EMPTY.TXT."), 2.0, 0.1);
  EXPECT_TRUE(rig.MenuShownAfter());
}

TEST(ViewFileTest, LongLineScrollsAndLeavesItsLastRows) {
  CommandRig rig;
  rig.AddDrive('C');
  std::string line;
  for (int i = 0; i < 1000; ++i) line += static_cast<char>('A' + i % 26);
  rig.AddFile('C', "long.txt", line + "\r\n");
  rig.Run(7, Then(Opening("long.txt"), Keys({"n"})));

  // " " + 1000 characters fill 19 rows and 13 cells of a 20th; the window keeps the last ten.
  const std::string page = " " + line;
  EXPECT_EQ(WindowText(rig.AtScriptKey(10)), Padded(page.substr(10 * 52), 520));
  EXPECT_TRUE(rig.MenuShownAfter());
}

TEST(ViewFileTest, MissingFileWildcardAndBinaryFile) {
  {
    CommandRig rig;
    rig.AddDrive('C');
    rig.Run(7, Opening("none.txt"));
    EXPECT_NEAR(rig.SecondsShown("File does not exist."), 2.0, 0.1);
    EXPECT_TRUE(rig.MenuShownAfter());
  }
  {
    // The name exists for the search but cannot be opened: the error trap reports it.
    CommandRig rig;
    rig.AddDrive('C');
    rig.AddFile('C', "a.txt", "text");
    rig.Run(7, Opening("*.txt"));
    const auto texts = rig.StatusTexts();
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "End of C:\\*.TXT."), texts.end());
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "File does not exist."), texts.end());
    EXPECT_EQ(ErrorToneCount(rig.device.sounds), 0);
    int lowBeeps = 0;
    for (const auto& sound : rig.device.sounds) lowBeeps += sound.hz == 100;
    EXPECT_EQ(lowBeeps, 3);
    EXPECT_TRUE(rig.MenuShownAfter());
  }
  {
    CommandRig rig;
    rig.AddDrive('C');
    std::string bytes;
    for (int round = 0; round < 16; ++round) {
      for (int i = 0; i < 256; ++i) {
        if (i != 26) bytes += static_cast<char>(i);
      }
    }
    rig.AddFile('C', "prog.bin", bytes);
    // Control bytes reach the window as they are (bells ring, form feeds clear it).
    rig.Run(7, Then(Opening("prog.bin"), Keys({"n"})));
    const Screen& page = rig.AtScriptKey(10);
    EXPECT_EQ(page.At(6, 21).ch, 0xDA);  // nothing is written outside the window
    EXPECT_EQ(page.At(17, 74).ch, 0xD9);
    EXPECT_EQ(ShownText(page, 23, 16, 59), "Continue [y/n]?");
    EXPECT_TRUE(rig.MenuShownAfter());
  }
  {
    // A Ctrl-Z ends the text, as it does for every text file the system reads.
    CommandRig rig;
    rig.AddDrive('C');
    rig.AddFile('C', "cut.txt", "shown\r\n\x1a" + std::string(600, 'h'));
    rig.Run(7, Then(Opening("cut.txt"), Keys({"y"})));
    EXPECT_EQ(WindowText(rig.AtScriptKey(9)), Padded(" shown", 520));
    EXPECT_NEAR(rig.SecondsShown("End of C:\\CUT.TXT."), 2.0, 0.1);
    EXPECT_TRUE(rig.MenuShownAfter());
  }
}
