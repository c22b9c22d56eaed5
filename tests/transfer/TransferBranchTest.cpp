// A branch of a tree onto a set of diskettes: every file of every directory
// below it, its folders kept under their own names, each diskette sound and
// readable on its own by mtools.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "selection/DirectoryScan.h"
#include "selection/FileEnumeration.h"
#include "support/ImageFixture.h"
#include "support/TransferRig.h"
#include "drive/Sha256.h"
#include "transfer/Catalogue.h"
#include "transfer/ErrorLog.h"
#include "transfer/TransferEngine.h"
#include "transfer/TransferRun.h"

namespace {

namespace fs = std::filesystem;

// Every file and directory below a host folder: relative path -> contents
// ("/" for a directory).
std::map<std::string, std::string> TreeOf(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string relative = fs::relative(entry.path(), root).string();
    if (entry.is_directory()) {
      tree[relative] = "/";
    } else {
      const std::vector<std::uint8_t> bytes = ReadHostFile(entry.path().string());
      tree[relative] = std::string(bytes.begin(), bytes.end());
    }
  }
  return tree;
}

// The branches, patterns and target of a Copy or Move given straight to the
// search and the run, as the dialogue would leave them.
struct BranchRun {
  std::vector<std::string> branches;
  char source = 'C';
  std::vector<std::string> patterns = {"*.*"};
  char target = 'A';
  std::string targetPath = "A:\\";
  bool diskettes = true;
  TransferKind kind = TransferKind::Copy;
  std::function<void()> afterScan = nullptr;  // between the tree's reading and the search

  void operator()(ProgramState& state) const {
    state.Command.DriveList = {std::string(1, source) + ":"};
    state.Command.CurrentDrive = std::string(1, source);
    ScanDirectories(state);
    if (afterScan) afterScan();
    state.Command.BranchList = branches;
    state.Command.PatternList = patterns;
    TransferRun run;
    // A branch off a diskette set is read from every diskette of it.
    if (source == 'A') {
      run.SourceSet = state.Command.SearchOfASet = true;
      run.SourceDiskette = state.Dos.Drives().Find('A')->MediumNumber();
      run.Patterns = patterns;
    }
    run.Transfer.TransferMode = kind;
    run.Transfer.TargetLetter = target;
    run.Transfer.TargetPath = targetPath;
    run.Transfer.DisketteTarget = diskettes;
    CreateErrorLog(state);
    EnumerateFiles(state);
    TransferFiles(state, run);
  }
};

}  // namespace

TEST(TransferBranchTest, ABranchSpansASetKeepingItsFoldersAndEveryDisketteReadsAlone) {
  TransferRig rig;
  rig.AddHostDrive('C');
  rig.AddImageSet('A', "1.44M");
  const std::vector<std::pair<std::string, std::size_t>> files = {
      {"Docs/Letter to Anna.txt", 300000}, {"Docs/Old/notes.TXT", 700000},
      {"Docs/Old/Deeper/\xCE\xA9 data.bin", 500000}, {"Docs/Mixed Case/README", 1000},
      {"Docs/big1.dat", 900000}, {"Docs/Old/big2.dat", 800000},
      // The same name in two folders of the branch: both are taken.
      {"Docs/Old/README", 2000}, {"Other/skip.txt", 10}};
  unsigned seed = 1;
  for (const auto& [name, size] : files) {
    const std::vector<std::uint8_t> bytes = PatternBytes(size, seed++);
    rig.AddFile('C', name, std::string(bytes.begin(), bytes.end()));
  }
  rig.AddDirectory('C', "Docs/Empty");
  rig.state.Catalogues = true;
  rig.RunCommand(BranchRun{.branches = {"\\DOCS\\"}}, {Key::Space, Key::Space});

  EXPECT_EQ(rig.LogLines().size(), 1u) << rig.Log();
  ASSERT_TRUE(fs::exists(rig.Member('A', 3)));
  EXPECT_FALSE(fs::exists(rig.Member('A', 4)));
  const fs::path restored = rig.temp / "restored";
  fs::create_directories(restored);
  for (int member = 1; member <= 3; ++member) {
    const std::string image = rig.Member('A', member).string();
    SCOPED_TRACE(image);
    const ToolResult check = CheckImage(image);
    EXPECT_EQ(check.status, 0) << check.output;
    // On its own: the folder and what it holds, under their long names.
    const fs::path alone = rig.temp / ("alone" + std::to_string(member));
    fs::create_directories(alone);
    const ToolResult copy = RunTool("mcopy -s -n -i " + ShellQuote(image) + " ::/Docs " + ShellQuote(alone.string()));
    ASSERT_EQ(copy.status, 0) << copy.output;
    // No diskette holds a directory only because the next file went on to
    // the next one.
    for (const auto& [path, contents] : TreeOf(alone)) {
      if (contents != "/" || path == "Docs/Empty") continue;
      EXPECT_FALSE(fs::is_empty(alone / path)) << path;
    }
    ASSERT_EQ(RunTool("cp -r " + ShellQuote(alone.string()) + "/. " + ShellQuote(restored.string())).status, 0);

    // Its catalogue lists its own files and every earlier diskette's, each
    // with the sum of what the diskette holds; the last says it is the last.
    const std::optional<std::vector<std::uint8_t>> text = Mtype(image, "::/KORVANE.CAT");
    ASSERT_TRUE(text);
    const CatalogueReading reading = ParseCatalogue({reinterpret_cast<const char*>(text->data()), text->size()});
    ASSERT_EQ(reading.Fault, CatalogueFault::None);
    const Catalogue& catalogue = reading.Value;
    EXPECT_EQ(catalogue.Diskette, member);
    EXPECT_EQ(catalogue.State, member == 3 ? CatalogueState::Complete : CatalogueState::Continues);
    EXPECT_EQ(catalogue.DisketteCount, member == 3 ? 3 : 0);
    for (const CatalogueRow& row : catalogue.Rows) {
      EXPECT_LE(row.Diskette, member);
      if (row.Diskette != member) continue;
      std::string onDiskette = row.Path;
      std::replace(onDiskette.begin(), onDiskette.end(), '\\', '/');
      const std::optional<std::vector<std::uint8_t>> bytes = Mtype(image, "::/" + onDiskette);
      ASSERT_TRUE(bytes) << row.Path;
      EXPECT_EQ(row.Sha256, Sha256::HexOf({reinterpret_cast<const char*>(bytes->data()), bytes->size()})) << row.Path;
      EXPECT_EQ(row.Size, bytes->size());
    }
    if (member == 3) {
      // The whole set, and its copy beside the log.
      EXPECT_EQ(catalogue.Rows.size(), files.size() - 1);
      EXPECT_EQ(ReadHostFile((rig.Root('C') / "KORVANE.CAT").string()), *text);
    }
  }
  std::map<std::string, std::string> expected = TreeOf(rig.Root('C') / "Docs");
  EXPECT_EQ(TreeOf(restored / "Docs"), expected);

  // One Copy of the branch off the set brings the whole tree back, from the
  // diskette in the drive to the last, each file's time within FAT's two
  // seconds.
  const fs::path back = rig.AddHostDrive('T');
  rig.Watched('A').SelectMedium(1);
  rig.RunCommand(BranchRun{.branches = {"\\DOCS\\"}, .source = 'A', .target = 'T', .targetPath = "T:\\",
                           .diskettes = false},
                 {});
  EXPECT_EQ(rig.LogLines().size(), 1u) << rig.Log();
  EXPECT_EQ(TreeOf(back / "Docs"), expected);
  // The catalogues stay on the diskettes.
  EXPECT_FALSE(fs::exists(back / "KORVANE.CAT"));
  for (const auto& [path, contents] : expected) {
    if (contents == "/") continue;
    const auto restoredAt = fs::last_write_time(back / "Docs" / path), sourceAt = fs::last_write_time(rig.Root('C') / "Docs" / path);
    EXPECT_LE(std::chrono::abs(restoredAt - sourceAt), std::chrono::seconds(2)) << path;
  }
}

TEST(TransferBranchTest, TheTreeGoesBelowTheTargetDirectoryAndTheRootBranchTakesTheWholeTree) {
  struct Case {
    std::vector<std::string> branches;
    std::string targetPath;
    std::string below;  // where the tree lands in the target folder
    std::string from;   // the source folder it copies
  };
  for (const Case& c : {Case{{"\\DOCS\\"}, "T:\\BK", "BK/Docs", "Docs"}, Case{{"\\"}, "T:\\", "", ""},
                        Case{{"\\DOCS\\OLD\\"}, "T:\\", "Old", "Docs/Old"}}) {
    SCOPED_TRACE(c.targetPath + " " + c.branches[0]);
    TransferRig rig;
    rig.AddHostDrive('C');
    const fs::path target = rig.AddHostDrive('T');
    if (c.targetPath == "T:\\BK") fs::create_directories(target / "BK");
    rig.AddFile('C', "Docs/a.txt", "a");
    rig.AddFile('C', "Docs/Old/mixed Name.TXT", "b");
    rig.AddFile('C', "top.txt", "c");
    rig.AddDirectory('C', "Docs/Old/Nothing here");
    rig.RunCommand(BranchRun{.branches = c.branches, .target = 'T', .targetPath = c.targetPath, .diskettes = false},
                   {});
    EXPECT_EQ(rig.LogLines().size(), 1u) << rig.Log();
    std::map<std::string, std::string> expected = TreeOf(rig.Root('C') / c.from);
    if (c.from.empty()) expected.erase("KORVANE.ERR");
    std::map<std::string, std::string> got = TreeOf(target / c.below);
    if (c.below.empty()) got.erase("KORVANE.ERR");
    EXPECT_EQ(got, expected);
  }
}

// The target names its folders in the order it makes them: the source's DOS
// name of a folder not yet made may be the target's name of another one.
// A file of the same own name there is no older copy of the file in hand.
TEST(TransferBranchTest, AFolderNotYetMadeIsNotTakenForTheTargetsFolderOfItsDosName) {
  TransferRig rig;
  rig.AddHostDrive('C');
  const fs::path target = rig.AddHostDrive('T');
  // Largest first: "Long folder b" is made first on the target and takes
  // the alias "Long folder a" has on the source.
  rig.AddFile('C', "Tree/Long folder a/same.txt", "small");
  rig.AddFile('C', "Tree/Long folder b/same.txt", "the larger one");
  rig.RunCommand(BranchRun{.branches = {"\\TREE\\"}, .target = 'T', .targetPath = "T:\\", .diskettes = false}, {});
  EXPECT_EQ(rig.LogLines().size(), 1u) << rig.Log();
  EXPECT_EQ(TreeOf(target / "Tree"), TreeOf(rig.Root('C') / "Tree"));
}

TEST(TransferBranchTest, AMoveOfABranchDeletesEveryFileCopiedAndKeepsTheSourceFolders) {
  TransferRig rig;
  rig.AddHostDrive('C');
  const fs::path target = rig.AddHostDrive('T');
  rig.AddFile('C', "Docs/a.txt", "a");
  rig.AddFile('C', "Docs/Sub/b.txt", "bb");
  rig.AddFile('C', "Docs/Sub/keep.bak", "kept");
  rig.RunCommand(BranchRun{.branches = {"\\DOCS\\"}, .patterns = {"*.TXT"}, .target = 'T', .targetPath = "T:\\",
                           .diskettes = false, .kind = TransferKind::Move},
                 {});
  EXPECT_EQ(rig.LogLines().size(), 1u) << rig.Log();
  EXPECT_EQ(TreeOf(target / "Docs"),
            (std::map<std::string, std::string>{{"a.txt", "a"}, {"Sub", "/"}, {"Sub/b.txt", "bb"}}));
  EXPECT_EQ(TreeOf(rig.Root('C') / "Docs"),
            (std::map<std::string, std::string>{{"Sub", "/"}, {"Sub/keep.bak", "kept"}}));
}

TEST(TransferBranchTest, AFileThatWouldFillADisketteToTheLastClusterKeepsItsLongName) {
  // The data alone fits the diskette; the folder's entries for the last
  // long name need a further cluster it would not have left.
  TransferRig rig;
  rig.AddHostDrive('C');
  rig.AddImageSet('A', "1.44M");
  for (int i = 1; i <= 5; ++i) {
    const std::vector<std::uint8_t> bytes = PatternBytes(i == 5 ? 23552 : 358400, static_cast<unsigned>(i));
    rig.AddFile('C', "D/Long file name " + std::to_string(i) + ".dat", std::string(bytes.begin(), bytes.end()));
  }
  rig.RunCommand(BranchRun{.branches = {"\\"}}, {Key::Space});
  EXPECT_EQ(rig.LogLines().size(), 1u) << rig.Log();
  std::set<std::string> named;
  for (int member = 1; member <= 2; ++member) {
    const std::string image = rig.Member('A', member).string();
    EXPECT_EQ(CheckImage(image).status, 0);
    const fs::path alone = rig.temp / ("alone" + std::to_string(member));
    fs::create_directories(alone);
    ASSERT_EQ(RunTool("mcopy -s -n -i " + ShellQuote(image) + " ::/D " + ShellQuote(alone.string())).status, 0);
    for (const auto& entry : fs::directory_iterator(alone / "D")) named.insert(entry.path().filename().string());
  }
  EXPECT_EQ(named, (std::set<std::string>{"Long file name 1.dat", "Long file name 2.dat", "Long file name 3.dat",
                                          "Long file name 4.dat", "Long file name 5.dat"}));
}

TEST(TransferBranchTest, TheDialogueRefusesATargetInsideTheBranchAndTakesABranchElsewhere) {
  struct Case {
    std::string what;
    std::string targetBelow;  // the target drive's folder below C:'s root
    bool refused;
  };
  for (const Case& c : {Case{"inside", "Docs/Out", true}, Case{"beside", "Elsewhere", false}}) {
    SCOPED_TRACE(c.what);
    TransferRig rig;
    rig.AddHostDrive('C');
    rig.AddFile('C', "Docs/a.txt", "a");
    rig.AddFile('C', "Docs/Sub/b.txt", "b");
    rig.AddDirectory('C', c.targetBelow);
    rig.AddHostDriveAt('T', rig.Root('C') / c.targetBelow);
    Answers answers;
    answers.picker = {Key::Down, '+', Key::Enter};  // \DOCS\ and all below it
    answers.target = "T";
    answers.estimate = "";
    if (c.refused) answers.begin = "";
    rig.Run(1, DialogueKeys(answers));
    if (c.refused) {
      EXPECT_GT(rig.device.SecondsShown("The target directory lies inside a source branch."), 0);
      EXPECT_FALSE(fs::exists(rig.Root('C') / c.targetBelow / "Docs"));
    } else {
      EXPECT_EQ(TreeOf(rig.Root('C') / c.targetBelow / "Docs"),
                (std::map<std::string, std::string>{{"a.txt", "a"}, {"Sub", "/"}, {"Sub/b.txt", "b"}}));
    }
  }
}

TEST(TransferBranchTest, NamesAFolderOnFatCannotHoldSideBySideComeBackAsTheyWere) {
  TransferRig rig;
  rig.AddHostDrive('C');
  rig.AddImageSet('A', "1.44M");
  rig.state.Catalogues = true;
  rig.AddFile('C', "Dir/readme.txt", "lower");
  rig.AddFile('C', "Dir/README.TXT", "upper");
  rig.RunCommand(BranchRun{.branches = {"\\DIR\\"}}, {});
  // One of them took another name on the diskette, and the log says so.
  const std::vector<std::string> log = rig.LogLines();
  ASSERT_EQ(log.size(), 2u) << rig.Log();
  EXPECT_NE(log[1].find("kept as"), std::string::npos) << log[1];

  const fs::path back = rig.AddHostDrive('T');
  rig.Watched('A').SelectMedium(1);
  rig.RunCommand(BranchRun{.branches = {"\\DIR\\"}, .source = 'A', .target = 'T', .targetPath = "T:\\", .diskettes = false},
                 {});
  EXPECT_EQ(TreeOf(back / "Dir"), TreeOf(rig.Root('C') / "Dir"));
}

TEST(TransferBranchTest, AFolderGoneBetweenTheTreeAndTheSearchIsLoggedAndTheRestGoes) {
  TransferRig rig;
  rig.AddHostDrive('C');
  const fs::path target = rig.AddHostDrive('T');
  rig.AddFile('C', "Docs/a.txt", "a");
  rig.AddFile('C', "Docs/Gone/b.txt", "b");
  rig.RunCommand(BranchRun{.branches = {"\\DOCS\\"}, .target = 'T', .targetPath = "T:\\", .diskettes = false,
                           .afterScan = [&] { fs::remove_all(rig.Root('C') / "Docs" / "Gone"); }},
                 {});
  const std::vector<std::string> log = rig.LogLines();
  ASSERT_GE(log.size(), 2u) << rig.Log();
  EXPECT_NE(rig.Log().find("Could not read directory C:\\DOCS\\GONE"), std::string::npos) << rig.Log();
  EXPECT_EQ(ReadHostFile((target / "Docs" / "a.txt").string()), std::vector<std::uint8_t>{'a'});
}

TEST(TransferBranchTest, ACatalogueOfManyFilesLeavesEachDisketteMostlyToItsFiles) {
  // 3,000 rows would take a third of a 1.44M diskette: past a quarter a
  // diskette's catalogue lists its own files, the copy beside the log all.
  TransferRig rig;
  rig.AddHostDrive('C');
  rig.AddImageSet('A', "1.44M");
  rig.state.Catalogues = true;
  for (int i = 0; i < 3000; ++i)
    rig.AddFile('C', "Many/A file of a longer name " + std::to_string(i) + ".txt", std::string(40, 'x'));
  rig.RunCommand(BranchRun{.branches = {"\\MANY\\"}}, {Key::Space});
  EXPECT_EQ(rig.LogLines().size(), 1u) << rig.Log();
  EXPECT_FALSE(fs::exists(rig.Member('A', 3)));
  std::size_t rows = 0;
  for (int member = 1; member <= 2; ++member) {
    const std::optional<std::vector<std::uint8_t>> text = Mtype(rig.Member('A', member).string(), "::/KORVANE.CAT");
    ASSERT_TRUE(text) << member;
    EXPECT_LE(text->size(), 1474560u / 4) << member;
    const CatalogueReading reading = ParseCatalogue({reinterpret_cast<const char*>(text->data()), text->size()});
    ASSERT_EQ(reading.Fault, CatalogueFault::None) << member;
    for (const CatalogueRow& row : reading.Value.Rows) rows += row.Diskette == member ? 1 : 0;
  }
  EXPECT_EQ(rows, 3000u);
  const std::vector<std::uint8_t> home = ReadHostFile((rig.Root('C') / "KORVANE.CAT").string());
  const CatalogueReading whole = ParseCatalogue({reinterpret_cast<const char*>(home.data()), home.size()});
  ASSERT_EQ(whole.Fault, CatalogueFault::None);
  EXPECT_EQ(whole.Value.Rows.size(), 3000u);
  EXPECT_EQ(whole.Value.State, CatalogueState::Complete);
}

// A 1.44M root takes 224 entries: 74 folders of long names (3 entries each)
// and two of DOS names fill it. The catalogue keeps its entry there, and
// once no further folder goes into the root the files of folders made
// still fill the diskette.
TEST(TransferBranchTest, ARootFullOfFoldersKeepsTheCataloguesEntryAndTakesTheFilesOfFoldersMade) {
  TransferRig rig;
  rig.AddHostDrive('C');
  rig.AddImageSet('A', "1.44M");
  rig.state.Catalogues = true;
  std::vector<std::string> folders = {"F1", "F2"};
  for (int i = 0; i < 74; ++i) folders.push_back("Folder " + std::to_string(100 + i) + " \xC3\x9Cn\xC3\xAF");
  std::size_t size = 4000;
  for (const std::string& folder : folders) rig.AddFile('C', folder + "/first.dat", std::string(size--, 'f'));
  // Smaller than every other file: they come last, when the root is full.
  for (int i = 0; i < 5; ++i) rig.AddFile('C', "F1/late " + std::to_string(i) + ".txt", std::string(100, 'l'));
  rig.AddFile('C', "One more folder/last.dat", std::string(50, 'z'));
  rig.RunCommand(BranchRun{.branches = {"\\"}}, {Key::Space});
  EXPECT_EQ(rig.LogLines().size(), 1u) << rig.Log();
  std::set<std::string> stored;
  for (int member = 1; fs::exists(rig.Member('A', member)); ++member) {
    const std::string image = rig.Member('A', member).string();
    SCOPED_TRACE(image);
    const ToolResult check = CheckImage(image);
    EXPECT_EQ(check.status, 0) << check.output;
    const std::optional<std::vector<std::uint8_t>> text = Mtype(image, "::/KORVANE.CAT");
    ASSERT_TRUE(text);
    const CatalogueReading reading = ParseCatalogue({reinterpret_cast<const char*>(text->data()), text->size()});
    ASSERT_EQ(reading.Fault, CatalogueFault::None);
    for (const CatalogueRow& row : reading.Value.Rows) {
      if (row.Diskette != member) continue;
      stored.insert(row.Path);
      // The root was full before the last files came: theirs went beside
      // the files of their folder on the first diskette.
      if (row.Path.starts_with("F1\\late")) {
        EXPECT_EQ(member, 1) << row.Path;
      }
    }
  }
  EXPECT_EQ(stored.size(), folders.size() + 6);
  EXPECT_TRUE(stored.count("One more folder\\last.dat"));
}

// A restore of one branch of a set, the set known from the catalogue beside
// the log, passes over the diskettes holding only files of other folders.
TEST(TransferBranchTest, ARestoreOfOneBranchReadsOnlyTheDiskettesHoldingIt) {
  TransferRig rig;
  rig.AddHostDrive('C');
  rig.AddImageSet('A', "1.44M");
  rig.state.Catalogues = true;
  // One to a diskette, largest first.
  rig.AddFile('C', "Docs/first.dat", std::string(1300000, 'a'));
  rig.AddFile('C', "Other/second.dat", std::string(1250000, 'b'));
  rig.AddFile('C', "Docs/Deeper/third.dat", std::string(1200000, 'c'));
  rig.RunCommand(BranchRun{.branches = {"\\"}}, {Key::Space, Key::Space});
  ASSERT_EQ(rig.LogLines().size(), 1u) << rig.Log();
  ASSERT_TRUE(fs::exists(rig.Member('A', 3)));
  const fs::path back = rig.AddHostDrive('T');
  rig.Watched('A').SelectMedium(1);
  rig.events.clear();
  rig.RunCommand(BranchRun{.branches = {"\\DOCS\\"}, .source = 'A', .target = 'T', .targetPath = "T:\\",
                           .diskettes = false},
                 {});
  EXPECT_EQ(rig.LogLines().size(), 1u) << rig.Log();
  EXPECT_EQ(TreeOf(back / "Docs"), TreeOf(rig.Root('C') / "Docs"));
  EXPECT_FALSE(fs::exists(back / "Other"));
  std::vector<std::string> changes;
  for (const std::string& event : rig.EventsOn('A'))
    if (event.find("medium") != std::string::npos) changes.push_back(event);
  EXPECT_EQ(changes, (std::vector<std::string>{"medium 3 A"}));
}

// A link back into the tree above is logged and not followed; the rest of
// the branch goes.
TEST(TransferBranchTest, ALinkBackIntoTheTreeIsLoggedAndNotFollowed) {
  TransferRig rig;
  rig.AddHostDrive('C');
  const fs::path target = rig.AddHostDrive('T');
  rig.AddFile('C', "Tree/a/x.txt", "x");
  rig.AddFile('C', "Tree/b/y.txt", "y");
  fs::create_directory_symlink("..", rig.Root('C') / "Tree" / "a" / "up");
  fs::create_directory_symlink("../b", rig.Root('C') / "Tree" / "a" / "to b");
  rig.RunCommand(BranchRun{.branches = {"\\TREE\\"}, .target = 'T', .targetPath = "T:\\", .diskettes = false}, {});
  const std::vector<std::string> log = rig.LogLines();
  ASSERT_EQ(log.size(), 2u) << rig.Log();
  EXPECT_EQ(WithoutTrailingBlanks(log[1]), "Link not followed, it leads back into the tree: C:\\TREE\\A\\up") << rig.Log();
  // A link to a folder beside it is a folder of the branch.
  EXPECT_EQ(ReadHostFile((target / "Tree" / "a" / "to b" / "y.txt").string()), std::vector<std::uint8_t>{'y'});
  EXPECT_EQ(ReadHostFile((target / "Tree" / "a" / "x.txt").string()), std::vector<std::uint8_t>{'x'});
  EXPECT_FALSE(fs::exists(target / "Tree" / "a" / "up"));
}
