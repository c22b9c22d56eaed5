// Substitution lists: how they are read, and a Copy driven by one over two drives.
#include <gtest/gtest.h>

#include <fstream>

#include "support/TransferRig.h"
#include "transfer/SubstitutionList.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Names(int from, int to) {
  std::vector<std::string> names;
  for (int i = from; i <= to; ++i) names.push_back("N" + std::to_string(i) + ".TXT");
  return names;
}

std::vector<std::string> Patterns(const ProgramState& state) {
  return state.Command.PatternList;
}

// Binary mode keeps line ends as they are stored. A file that can't be opened reads as an empty
// string, so comparing with a text that isn't empty also proves that the file exists.
std::string HostText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(SubstitutionListTest, ReadsWholeLinesUpToTheFirstEmptyOneAndAtMost500) {
  const std::string longName(3000, 'L');
  std::vector<std::string> over = Names(1, 501);
  std::vector<std::string> exactly = Names(1, 500);
  // The line after the 500th name is blank and ends the list there. Nothing was dropped for want
  // of room, so this case expects cut to be false although AFTER.TXT still follows.
  exactly.push_back("   ");
  exactly.push_back("AFTER.TXT");
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> patterns;
    // The expected return value: true when a name beyond the 500th had to be left out, false when
    // the list ended by itself.
    bool cut;
  } cases[] = {
      {"third line empty", ListText({"A.TXT", "B.TXT", "", "C.TXT"}), {"A.TXT", "B.TXT"}, false},
      {"trailing blanks go, leading ones stay", ListText({"  A.TXT  ", "b.txt"}), {"  A.TXT", "b.txt"}, false},
      {"a line of blanks ends the list", ListText({"A.TXT", "    ", "B.TXT"}), {"A.TXT"}, false},
      {"last line without its line end", "A.TXT\r\nB.TXT", {"A.TXT", "B.TXT"}, false},
      {"empty file", "", {}, false},
      {"begins with an empty line", ListText({"", "A.TXT"}), {}, false},
      {"a long line is read whole", ListText({longName, "B.TXT"}), {longName, "B.TXT"}, false},
      {"501 names", ListText(over), Names(1, 500), true},
      {"500 names, then the end", ListText(exactly), Names(1, 500), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TransferRig rig;
    // The limit of 500 is expected with DosLimits set. The test with twelve hundred names leaves
    // the flag alone and expects the whole list to be used.
    rig.state.DosLimits = true;
    rig.AddHostDrive('H');
    rig.AddFile('H', "SUBST.LST", c.text);
    ASSERT_TRUE(SubstitutionListExists(rig.state, "SUBST.LST"));
    EXPECT_EQ(ReadSubstitutionList(rig.state, "SUBST.LST"), c.cut);
    EXPECT_EQ(Patterns(rig.state), c.patterns);
  }
}

TEST(SubstitutionListTest, MissingListOrDirectoryDoesNotExist) {
  TransferRig rig;
  rig.AddHostDrive('H');
  // A directory bearing the list's name must not pass for a list, so looking for the name alone is
  // not enough.
  fs::create_directories(rig.Root('H') / "DIR.LST");
  for (const char* name : {"NOPE.LST", "DIR.LST"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(SubstitutionListExists(rig.state, name));
  }
}

TEST(SubstitutionListTest, EachNameComesFromItsFirstDirectoryOnTheDrivesInTheOrderChosen) {
  TransferRig rig;
  rig.AddHostDrive('H');
  rig.AddHostDrive('C');
  rig.AddHostDrive('D');
  rig.AddHostDrive('E');
  rig.AddFile('C', "DOS/EDIT.COM", "edit from C");
  rig.AddFile('C', "BATS/ONE.BAT", "one");
  rig.AddFile('C', "BATS/TWO.BAT", "two");
  rig.AddFile('D', "TOOLS/EDIT.COM", "edit from D");
  rig.AddFile('D', "AUTO.BAT", "auto");
  rig.AddFile('D', "ONLY.D", "only on D");
  // A name that begins with this byte is passed over. SKIPPED.TXT is on none of the drives, so
  // looking for it would add a second "Could not locate" line to the log.
  const std::string found(1, static_cast<char>(251));
  rig.AddFile('H', "WANTED.LST",
              ListText({"EDIT.COM", "*.BAT  ", "NOWHERE.TXT", found + "SKIPPED.TXT", "ONLY.D", "", "AUTO.BAT"}));
  Answers answers;
  // Lower case on purpose: the answer has to find WANTED.LST on the host drive.
  answers.list = "wanted.lst";
  // C stands before D, which is why the EDIT.COM from C wins although D has one too.
  answers.drives = "CDQ";
  answers.target = "E";
  answers.estimate = "";
  rig.Run(1, DialogueKeys(answers));

  EXPECT_EQ(HostText(rig.Root('E') / "EDIT.COM"), "edit from C");
  // Every batch file of the first directory that has any, and no other.
  EXPECT_EQ(HostText(rig.Root('E') / "ONE.BAT"), "one");
  EXPECT_EQ(HostText(rig.Root('E') / "TWO.BAT"), "two");
  // AUTO.BAT could arrive in two ways: through *.BAT going on to D after C:\BATS had matched, or
  // through its own line after the empty one. Its absence rules out both.
  EXPECT_FALSE(fs::exists(rig.Root('E') / "AUTO.BAT"));
  EXPECT_EQ(HostText(rig.Root('E') / "ONLY.D"), "only on D");
  // EDIT.COM, ONE.BAT, TWO.BAT and ONLY.D. A second EDIT.COM written over the first would raise
  // the count.
  EXPECT_EQ(rig.CreatedOn('E').size(), 4u);
  const std::vector<std::string> log = rig.LogLines();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1], "Could not locate NOWHERE.TXT");
  EXPECT_GE(rig.SecondsShown("Errors encountered. See Korvane.err for explaination."), 3);
}

TEST(SubstitutionListTest, ListLongerThan500NamesUsesTheFirst500AndSaysSo) {
  TransferRig rig;
  rig.state.DosLimits = true;
  rig.AddHostDrive('H');
  rig.AddHostDrive('C');
  rig.AddHostDrive('E');
  rig.AddFile('C', "N1.TXT", "first");
  // This file exists, so its absence from the target can only come from the cut and not from a
  // failed search.
  rig.AddFile('C', "N501.TXT", "beyond the list's room");
  rig.AddFile('H', "LONG.LST", ListText(Names(1, 501)));
  Answers answers;
  answers.list = "LONG.LST";
  answers.drives = "CQ";
  answers.target = "E";
  answers.estimate = "";
  rig.Run(1, DialogueKeys(answers));

  EXPECT_TRUE(fs::exists(rig.Root('E') / "N1.TXT"));
  EXPECT_FALSE(fs::exists(rig.Root('E') / "N501.TXT"));
  const std::vector<std::string> log = rig.LogLines();
  // The heading, the line about the cut, and N2 to N500, which are on no drive. N1 is found, and
  // N501 gets no line because it was never looked for.
  ASSERT_EQ(log.size(), 1u + 1u + 499u);
  EXPECT_EQ(log[1], "Substitution list cut at 500 names.");
  EXPECT_EQ(log[2], "Could not locate N2.TXT");
  EXPECT_EQ(log.back(), "Could not locate N500.TXT");
  EXPECT_GE(rig.SecondsShown("Errors encountered. See Korvane.err for explaination."), 3);
}

TEST(SubstitutionListTest, ListOfTwelveHundredNamesIsUsedWhole) {
  TransferRig rig;
  rig.AddHostDrive('H');
  rig.AddHostDrive('C');
  rig.AddHostDrive('E');
  // 1,100 of the names exist, spread over three directories of C.
  const std::vector<std::string> names = Names(1, 1200);
  const char* const directories[] = {"", "A/", "A/B/"};
  // Names start at N1, hence the index i - 1. The remainder picks the directory: N1 goes to A, N2
  // to A/B, N3 to the root, N4 to A again.
  for (int i = 1; i <= 1100; ++i) rig.AddFile('C', directories[i % 3] + names[static_cast<std::size_t>(i - 1)], "x");
  rig.AddFile('H', "MANY.LST", ListText(names));
  Answers answers;
  answers.list = "MANY.LST";
  answers.drives = "CQ";
  answers.target = "E";
  answers.estimate = "";
  rig.Run(1, DialogueKeys(answers));

  EXPECT_EQ(rig.CreatedOn('E').size(), 1100u);
  EXPECT_TRUE(fs::exists(rig.Root('E') / "N1100.TXT"));
  const std::vector<std::string> log = rig.LogLines();
  // The heading and the hundred names from N1101 to N1200, in the order of the list. A line about
  // a cut list would make it 102.
  ASSERT_EQ(log.size(), 1u + 100u);
  EXPECT_EQ(log[1], "Could not locate N1101.TXT");
  EXPECT_EQ(log.back(), "Could not locate N1200.TXT");
}
