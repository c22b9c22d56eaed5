// A file larger than a diskette goes in parts on consecutive diskettes, each
// a plain file under the file's name and folder, the catalogue telling them.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>

#include "drive/Sha256.h"
#include "selection/DirectoryScan.h"
#include "selection/FileEnumeration.h"
#include "support/ImageFixture.h"
#include "support/TransferRig.h"
#include "transfer/Catalogue.h"
#include "transfer/ErrorLog.h"
#include "transfer/TransferEngine.h"
#include "transfer/TransferRun.h"

namespace {

namespace fs = std::filesystem;

std::string Text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

const std::vector<std::uint8_t> Big = PatternBytes(3500000, 3), Small = PatternBytes(50000, 4);

// A file of three diskettes and a small one beside it, by a Copy or Move
// (menu item 1 or 2) from C: onto the 1.44M set in A:, with a catalogue and
// files in parts.
void BackUp(TransferRig& rig, int menuItem) {
  rig.AddHostDrive('C');
  rig.AddImageSet('A', "1.44M");
  rig.state.Catalogues = true;
  rig.state.SplitFiles = true;
  rig.AddFile('C', "HUGE.BIN", Text(Big));
  rig.AddFile('C', "SMALL.TXT", Text(Small));
  Answers answers;
  answers.after = {Key::Space, Key::Space};
  rig.Run(menuItem, DialogueKeys(answers));
}

}  // namespace

TEST(TransferSplitTest, AFileLargerThanADisketteIsWrittenInPartsThatCatGivesBack) {
  for (const int menuItem : {1, 2}) {
    SCOPED_TRACE(menuItem == 1 ? "copy" : "move");
    TransferRig rig;
    rig.state.Verify = true;
    BackUp(rig, menuItem);

    EXPECT_EQ(rig.LogLines().size(), 1u) << rig.Log();
    EXPECT_FALSE(fs::exists(rig.Member('A', 4)));
    std::string joined;
    for (int member = 1; member <= 3; ++member) {
      const std::string image = rig.Member('A', member).string();
      EXPECT_EQ(CheckImage(image).status, 0) << image;
      const std::optional<std::vector<std::uint8_t>> part = Mtype(image, "::/HUGE.BIN");
      ASSERT_TRUE(part) << image;
      joined += Text(*part);
    }
    EXPECT_EQ(joined, Text(Big));
    const std::optional<std::vector<std::uint8_t>> last = Mtype(rig.Member('A', 3).string(), "::/KORVANE.CAT");
    ASSERT_TRUE(last);
    const CatalogueReading reading = ParseCatalogue(Text(*last));
    ASSERT_EQ(reading.Fault, CatalogueFault::None);
    const FileParts parts = PartsOf(reading.Value, "HUGE.BIN");
    EXPECT_TRUE(parts.Complete);
    ASSERT_EQ(parts.Parts.size(), 3u);
    for (const CatalogueRow& row : parts.Parts) {
      EXPECT_EQ(row.Diskette, row.Part);
      EXPECT_EQ(row.WholeSha256, Sha256::HexOf(Text(Big)));
      EXPECT_TRUE(row.Verified);
    }
    // A Move gives the source up once every part is on its diskette.
    EXPECT_EQ(fs::exists(rig.Root('C') / "HUGE.BIN"), menuItem == 1);
  }
}

namespace {

// Menu item 1 as a Copy of the root of the set in the source drive as a
// branch onto T:, the way the dialogue would leave it.
void RestoreSet(ProgramState& state, char source = 'A', const std::vector<std::string>& patterns = {"*.*"}) {
  state.Command.DriveList = {std::string(1, source) + ":"};
  state.Command.CurrentDrive = std::string(1, source);
  ScanDirectories(state);
  state.Command.BranchList = {"\\"};
  state.Command.PatternList = patterns;
  TransferRun run;
  run.Transfer.TargetLetter = 'T';
  run.Transfer.TargetPath = "T:\\";
  run.SourceSet = state.Command.SearchOfASet = true;
  run.SourceDiskette = 1;
  run.Patterns = state.Command.PatternList;
  CreateErrorLog(state);
  EnumerateFiles(state);
  TransferFiles(state, run);
}

}  // namespace

TEST(TransferSplitTest, ARestoreJoinsTheWholeFileFromItsPartsAndNeverOneWhosePartChanged) {
  for (const bool changed : {false, true}) {
    SCOPED_TRACE(changed ? "a part changed on its diskette" : "as written");
    TransferRig rig;
    BackUp(rig, 1);
    const fs::path back = rig.AddHostDrive('T');
    ASSERT_EQ(rig.LogLines().size(), 1u) << rig.Log();
    if (changed) {
      // One byte of the second part, as a failing diskette might give it back.
      const std::string image = rig.Member('A', 2).string();
      std::optional<std::vector<std::uint8_t>> part = Mtype(image, "::/HUGE.BIN");
      ASSERT_TRUE(part);
      (*part)[1000] ^= 1;
      const fs::path staging = rig.temp / "HUGE.BIN";
      WriteHostFile(staging.string(), *part);
      ASSERT_EQ(RunTool("mcopy -o -m -i " + ShellQuote(image) + " " + ShellQuote(staging.string()) + " ::/").status, 0);
    }
    rig.Watched('A').SelectMedium(1);
    rig.RunCommand([](ProgramState& state) { RestoreSet(state); }, {});
    EXPECT_EQ(ReadHostFile((back / "SMALL.TXT").string()), Small);
    EXPECT_FALSE(fs::exists(back / "KORVANE.CAT"));
    if (!changed) {
      EXPECT_EQ(rig.LogLines().size(), 1u) << rig.Log();
      EXPECT_EQ(ReadHostFile((back / "HUGE.BIN").string()), Big);
      continue;
    }
    EXPECT_FALSE(fs::exists(back / "HUGE.BIN"));
    const std::vector<std::string> log = rig.LogLines();
    ASSERT_EQ(log.size(), 2u) << rig.Log();
    EXPECT_NE(log[1].find("Verify failed"), std::string::npos) << log[1];
  }
}

TEST(TransferSplitTest, ADisketteChangedByHandOutOfTurnIsAskedForAgainByItsNumber) {
  TransferRig rig;
  BackUp(rig, 1);
  ASSERT_EQ(rig.LogLines().size(), 1u) << rig.Log();
  // The set's diskettes go one by one into a drive of one image, by hand.
  const fs::path loose = rig.temp / "loose.img";
  const auto insert = [&](int member) {
    fs::remove(loose);
    fs::copy_file(rig.Member('A', member), loose);
  };
  insert(1);
  rig.AddImage('S', loose);
  const fs::path back = rig.AddHostDrive('T');
  std::vector<int> order = {3, 2, 3};  // the third first, by mistake
  rig.onEvent = [&](const std::string& event) {
    if (event != "next medium S" || order.empty()) return;
    insert(order.front());
    order.erase(order.begin());
  };
  rig.RunCommand([](ProgramState& state) { RestoreSet(state, 'S'); },
      {Key::Space, Key::Space, Key::Space, 'Q'});
  std::vector<std::string> prompts;
  for (const Screen& screen : rig.device.atKey) prompts.push_back(ShownText(screen, 23, 16, 59));
  EXPECT_NE(std::find(prompts.begin(), prompts.end(), std::string("This is diskette 3; insert diskette 2 or [Q]uit.")),
            prompts.end());
  EXPECT_EQ(rig.LogLines().size(), 1u) << rig.Log();
  EXPECT_EQ(ReadHostFile((back / "HUGE.BIN").string()), Big);
  EXPECT_EQ(ReadHostFile((back / "SMALL.TXT").string()), Small);
}

// Knowing the whole set from the copy of its catalogue beside the log, a
// restore reads only the diskettes that may hold a file it searches for:
// an image set moves itself there, a drive changed by hand asks for each
// by its number. Without that copy every diskette is read.
TEST(TransferSplitTest, ARestoreReadsOnlyTheDiskettesThatMayHoldWhatItSearchesFor) {
  struct Case {
    bool byHand, homeCopy;
  };
  for (const Case c : {Case{false, true}, Case{true, true}, Case{false, false}}) {
    SCOPED_TRACE(std::string(c.byHand ? "by hand" : "image set") + (c.homeCopy ? "" : ", no copy beside the log"));
    TransferRig rig;
    rig.AddHostDrive('C');
    rig.AddImageSet('A', "1.44M");
    rig.state.Catalogues = true;
    // One to a diskette, largest first; the long name's alias ends in .TXT.
    const std::vector<std::pair<std::string, std::size_t>> files = {
        {"FIRST.TXT", 1300000}, {"SECOND.DAT", 1250000}, {"THIRD.DAT", 1200000}, {"Fourth notes.txt", 1150000}};
    unsigned seed = 11;
    for (const auto& [name, size] : files) rig.AddFile('C', name, Text(PatternBytes(size, seed++)));
    Answers answers;
    answers.after = {Key::Space, Key::Space, Key::Space};
    rig.Run(1, DialogueKeys(answers));
    ASSERT_EQ(rig.LogLines().size(), 1u) << rig.Log();
    ASSERT_TRUE(fs::exists(rig.Member('A', 4)));
    ASSERT_FALSE(fs::exists(rig.Member('A', 5)));
    if (!c.homeCopy) fs::remove(rig.Root('C') / "KORVANE.CAT");
    const fs::path back = rig.AddHostDrive('T');
    char source = 'A';
    std::vector<KeyCode> keys;
    const fs::path loose = rig.temp / "loose.img";
    if (c.byHand) {
      fs::copy_file(rig.Member('A', 1), loose);
      rig.AddImage('S', loose);
      source = 'S';
      keys = {Key::Space};
      rig.onEvent = [&](const std::string& event) {
        if (event != "next medium S") return;
        fs::remove(loose);
        fs::copy_file(rig.Member('A', 4), loose);
      };
    } else {
      rig.Watched('A').SelectMedium(1);
    }
    rig.events.clear();
    rig.RunCommand([source](ProgramState& state) { RestoreSet(state, source, {"*.TXT"}); }, keys);
    EXPECT_EQ(rig.LogLines().size(), 1u) << rig.Log();
    std::set<std::string> restored;
    for (const auto& entry : fs::directory_iterator(back)) restored.insert(entry.path().filename().string());
    EXPECT_EQ(restored, (std::set<std::string>{"FIRST.TXT", "Fourth notes.txt"}));
    EXPECT_EQ(ReadHostFile((back / "Fourth notes.txt").string()), PatternBytes(1150000, 14));
    const std::vector<std::string> moves = rig.EventsOn(source);
    std::vector<std::string> changes;
    std::copy_if(moves.begin(), moves.end(), std::back_inserter(changes),
                 [](const std::string& event) { return event.find("medium") != std::string::npos; });
    if (c.byHand) {
      std::vector<std::string> prompts;
      for (const Screen& screen : rig.device.atKey)
        if (const std::string shown = ShownText(screen, 23, 16, 59); shown.find("source diskette") != std::string::npos)
          prompts.push_back(shown);
      EXPECT_EQ(prompts, (std::vector<std::string>{"Insert source diskette 4 or [Q]uit."}));
    } else if (c.homeCopy) {
      EXPECT_EQ(changes, (std::vector<std::string>{"medium 4 A"}));
    } else {
      EXPECT_EQ(changes.size(), 4u);  // the three after the first, and the end of the set
    }
  }
}
