// The commands over trees of a real Linux drive's size: tables grow with the
// drive, and what does not fit a window is cut, never drawn over its frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "support/CommandRig.h"

namespace fs = std::filesystem;

namespace {

// 100 directories T00..T99 in the root, each holding S000..S998, and one
// directory Z in T99\S998, the last of a breadth-first walk in any order:
// 100,001 directories besides the root.
constexpr int TopCount = 100, SubCount = 999;
// 1 + 100 + 99,900 + 1 = 100,002, the root included, as the tree view counts it.
constexpr int DirectoriesWithRoot = 1 + TopCount + TopCount * SubCount + 1;

std::string Numbered(const char* prefix, int n, int digits) {
  // Zeros fill n up to the width: Numbered("s", 7, 3) gives s007, which makes the text order of
  // the names their number order. n must not have more digits than the width, because the unsigned
  // subtraction would wrap.
  std::string text = std::to_string(n);
  return prefix + std::string(static_cast<std::size_t>(digits) - text.size(), '0') + text;
}

void MakeManyDirectories(const fs::path& root) {
  for (int t = 0; t < TopCount; ++t) {
    const fs::path top = root / Numbered("t", t, 2);
    // create_directory makes a single level, so a parent comes before its children, and z must
    // wait until t99/s998 exists.
    fs::create_directory(top);
    for (int s = 0; s < SubCount; ++s) fs::create_directory(top / Numbered("s", s, 3));
  }
  fs::create_directory(root / "t99" / "s998" / "z");
}

// Opening the stream creates the file, or empties one that exists, and the temporary closes it at
// once. A missing parent directory goes unreported.
void Touch(const fs::path& file) { std::ofstream{file}; }

// A rig over a drive C already made on the host.
struct SharedDriveRig : CommandRig {
  // The rigs of a test share one host tree through its path, so it is made once per test. The
  // TempTree is declared before them and therefore outlives them.
  explicit SharedDriveRig(const fs::path& root) { AddDrivePath('C', root); }
};

// The list viewer's rows (7..16) keep their divider, glyph column and frame
// where they belong: no entry ran over them.
void ExpectViewerFrameWhole(const Screen& screen) {
  for (int row = 7; row <= 16; ++row) {
    // 186 is the double vertical line of code page 437, written as 0xBA elsewhere.
    EXPECT_EQ(screen.At(row, 72).ch, 186) << "divider, row " << row;
    EXPECT_EQ(screen.At(row, 74).ch, 186) << "frame, row " << row;
  }
}

// The flag picker's rows hold nothing beyond the right mark's column 68
// but the position glyph in column 70.
void ExpectPickerInsideItsWindow(const Screen& screen, int rows) {
  for (int row = 7; row < 7 + rows; ++row) {
    EXPECT_EQ(screen.At(row, 69).ch, ' ') << "row " << row;
    EXPECT_EQ(screen.At(row, 71).ch, ' ') << "row " << row;
  }
}

std::vector<std::string> ViewerLines(const Screen& screen) {
  std::vector<std::string> lines;
  // A blank row gives an empty string, so there are ten entries and back() is row 16 even when the
  // list is shorter.
  for (int row = 7; row <= 16; ++row) lines.push_back(ShownText(screen, row, 22, 50));
  return lines;
}

}  // namespace

TEST(ScaleTest, HundredThousandDirectoriesInTreePickerListAndLocate) {
  TempTree host;
  const fs::path root = host.Root();
  MakeManyDirectories(root);
  Touch(root / "t42" / "s517" / "found.txt");
  Touch(root / "t99" / "s998" / "z" / "last.txt");

  {
    SCOPED_TRACE("Dir Tree");
    SharedDriveRig rig(root);
    rig.Run(4, Keys({"C", Key::End, Key::Esc}));
    // Key 1 is End, so this is the first page, with the total below and the root on top. Key 2 is
    // Esc and shows the page that End moved to.
    EXPECT_EQ(ShownText(rig.AtScriptKey(1), 21, 43, 30), " " + std::to_string(DirectoriesWithRoot) + " directories found.");
    EXPECT_EQ(ShownText(rig.AtScriptKey(1), 7, 22, 50), "\\");
    // The last page: directories of the second level, then the one of the third.
    const Screen& last = rig.AtScriptKey(2);
    const std::vector<std::string> lines = ViewerLines(last);
    // The last line is left out because it lies one level deeper. The others are matched by their
    // shape, as in \T42\S517\, since which directories come last within a level may depend on the
    // order in which the host returns them.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
      EXPECT_TRUE(std::regex_match(lines[i], std::regex(R"(\\T\d\d\\S\d\d\d\\)"))) << lines[i];
    }
    EXPECT_EQ(lines.back(), "\\T99\\S998\\Z\\");
    ExpectViewerFrameWhole(last);
    EXPECT_TRUE(rig.MenuShownAfter());
  }
  {
    SCOPED_TRACE("picker and Dir List of the last directory");
    SharedDriveRig rig(root);
    rig.Run(3, Keys({"C", Key::End, " ", Key::Enter, " "}));
    const Screen& picked = rig.AtScriptKey(3);
    EXPECT_EQ(ShownText(picked, 16, 22, 47), ">\\T99\\S998\\Z\\" + std::string(33, ' ') + "<");
    ExpectPickerInsideItsWindow(picked, 10);
    const Screen& listed = rig.AtScriptKey(4);
    EXPECT_EQ(ShownText(listed, 21, 16, 29), "C:\\T99\\S998\\Z\\");
    EXPECT_EQ(ShownText(listed, 6, 22, 12), "LAST.TXT");
    EXPECT_EQ(ShownText(listed, 7, 22, 12), "");
    EXPECT_TRUE(rig.MenuShownAfter());
  }
  {
    SCOPED_TRACE("Locate");
    SharedDriveRig rig(root);
    rig.Run(6, Keys({"C", "*.txt", Key::Enter, "N", " "}));
    const Screen& shown = rig.AtScriptKey(8);
    // The set leaves open which of the two comes first.
    std::set<std::string> found{ShownText(shown, 6, 22, 50), ShownText(shown, 7, 22, 50)};
    EXPECT_EQ(found, (std::set<std::string>{"C:\\T42\\S517\\FOUND.TXT", "C:\\T99\\S998\\Z\\LAST.TXT"}));
    EXPECT_EQ(ShownText(shown, 8, 22, 50), "");
    EXPECT_TRUE(rig.MenuShownAfter());
  }
}

TEST(ScaleTest, HundredThousandDirectoriesMeetTheLimitOfDosLimits) {
  TempTree host;
  MakeManyDirectories(host.Root());
  SharedDriveRig rig(host.Root());
  // The same tree lists in full in the test above; with this flag it ends in a message that stays
  // for about three seconds. SecondsShown gives -1 for a text that never appeared, so a missing
  // message fails too.
  rig.state.DosLimits = true;
  rig.Run(4, Keys({"C"}));
  EXPECT_NEAR(rig.SecondsShown("Error reading directory information."), 3, 0.06);
  EXPECT_TRUE(rig.MenuShownAfter());
}

TEST(ScaleTest, FolderOfHundredThousandFilesInDirListLocateAndStamp) {
  constexpr int FileCount = 100'000;
  TempTree host;
  const fs::path root = host.Root();
  for (int i = 0; i < FileCount; ++i) Touch(root / (Numbered("f", i, 5) + ".txt"));

  {
    SCOPED_TRACE("Dir List");
    SharedDriveRig rig(root);
    // The root has no subdirectories, so no picker comes up and End goes straight to the file
    // viewer.
    rig.Run(3, Keys({"C", Key::End, Key::Esc, "n"}));
    EXPECT_EQ(ShownText(rig.AtScriptKey(1), 21, 45, 30), " 100000 files found.");
    EXPECT_EQ(ShownText(rig.AtScriptKey(1), 7, 22, 12), "F00000.TXT");
    const Screen& last = rig.AtScriptKey(2);
    for (int r = 0; r < 10; ++r) {
      // Row 7 holds 100000 - 10 + 0 = 99990 and row 16 holds 99999.
      EXPECT_EQ(ShownText(last, 7 + r, 22, 12), Numbered("F", FileCount - 10 + r, 5) + ".TXT");
    }
    ExpectViewerFrameWhole(last);
    EXPECT_TRUE(rig.MenuShownAfter());
  }
  {
    SCOPED_TRACE("Locate");
    SharedDriveRig rig(root);
    rig.Run(6, Keys({"C", "*.*", Key::Enter, "N", Key::End, Key::Esc}));
    const Screen& last = rig.AtScriptKey(7);
    EXPECT_EQ(ShownText(last, 16, 22, 50), "C:\\F99999.TXT");
    EXPECT_EQ(ShownText(last, 7, 22, 50), "C:\\F99990.TXT");
    ExpectViewerFrameWhole(last);
  }
  {
    SCOPED_TRACE("Stamp");
    SharedDriveRig rig(root);
    // f9999*.* takes f99990 to f99999, ten files. The second Enter leaves the exclusion empty.
    rig.Run(5, Keys({"C", "f9999*.*", Key::Enter, Key::Enter, "12/25/89", Key::Enter, "23:59", Key::Enter, " "}));
    // The ten stamped ones share the one stamp of 1989, which no other has.
    const auto stamp = fs::last_write_time(root / "f99999.txt");
    EXPECT_LT(stamp, fs::last_write_time(root / "f00000.txt"));
    int stamped = 0;
    // The comparison adds 1 for a file with the same stamp. Going through the whole folder also
    // catches files stamped by mistake.
    for (const auto& entry : fs::directory_iterator(root)) stamped += fs::last_write_time(entry) == stamp;
    EXPECT_EQ(stamped, 10);
    EXPECT_TRUE(rig.MenuShownAfter());
  }
}

TEST(ScaleTest, PathOfThreeHundredCharactersInTreePickerListAndLocate) {
  // 34 levels of nine characters with their backslashes: 306 characters.
  TempTree host;
  fs::path deep = host.Root();
  std::string dosPath;
  for (int level = 1; level <= 34; ++level) {
    const std::string name = Numbered("level_", level, 2);
    deep /= name;
    dosPath += "\\" + Numbered("LEVEL_", level, 2);
  }
  fs::create_directories(deep);
  Touch(deep / "deep.txt");
  ASSERT_GT(dosPath.size(), 300u);

  {
    SCOPED_TRACE("Dir Tree");
    SharedDriveRig rig(host.Root());
    rig.Run(4, Keys({"C", Key::End, Key::Esc}));
    EXPECT_EQ(ShownText(rig.AtScriptKey(1), 21, 43, 30), " 35 directories found.");
    const std::string last = ShownText(rig.AtScriptKey(2), 16, 22, 50);
    // The cut takes out the middle, so the root's backslash and the deepest names survive.
    EXPECT_TRUE(last.starts_with("\\...\\")) << last;
    EXPECT_TRUE(last.ends_with("\\LEVEL_33\\LEVEL_34\\")) << last;
    ExpectViewerFrameWhole(rig.AtScriptKey(2));
  }
  {
    SCOPED_TRACE("picker and Dir List");
    SharedDriveRig rig(host.Root());
    rig.Run(3, Keys({"C", Key::End, " ", Key::Enter, " "}));
    const Screen& picked = rig.AtScriptKey(3);
    // Columns 23 to 67 lie between the two marks, so this reads the path alone.
    const std::string last = ShownText(picked, 16, 23, 45);
    EXPECT_TRUE(last.ends_with("\\LEVEL_34\\")) << last;
    ExpectPickerInsideItsWindow(picked, 10);
    const Screen& listed = rig.AtScriptKey(4);
    EXPECT_EQ(ShownText(listed, 6, 22, 12), "DEEP.TXT");
    const std::string source = ShownText(listed, 21, 16, 29);
    EXPECT_TRUE(source.ends_with("\\LEVEL_34\\")) << source;
    EXPECT_TRUE(rig.MenuShownAfter());
  }
  {
    SCOPED_TRACE("Locate");
    SharedDriveRig rig(host.Root());
    rig.Run(6, Keys({"C", "deep.txt", Key::Enter, "N", " "}));
    const std::string line = ShownText(rig.AtScriptKey(11), 6, 22, 50);
    EXPECT_TRUE(line.starts_with("C:\\...\\")) << line;
    EXPECT_TRUE(line.ends_with("\\LEVEL_34\\DEEP.TXT")) << line;
    EXPECT_EQ(rig.AtScriptKey(11).At(6, 75).ch, 0xBA);
  }
  {
    SCOPED_TRACE("the DOS limit of 49 characters");
    SharedDriveRig rig(host.Root());
    // 35 directories are few, so here the error comes from the length of the path and not from the
    // count.
    rig.state.DosLimits = true;
    rig.Run(4, Keys({"C"}));
    EXPECT_NEAR(rig.SecondsShown("Error reading directory information."), 3, 0.06);
  }
}
