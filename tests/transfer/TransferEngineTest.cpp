// The transfer engine run through the whole Copy and Move commands over host
// drives and sets of diskette images.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <regex>

#include "support/ImageFixture.h"
#include "support/TempTree.h"
#include "support/TransferRig.h"
#include "support/ImageMount.h"

namespace {

namespace fs = std::filesystem;

// The same size and seed give the same bytes again, so a test can check a copy against a fresh
// PatternBytes call instead of keeping the original. Different seeds tell the files apart.
std::string Bytes(std::size_t size, unsigned seed) {
  const std::vector<std::uint8_t> bytes = PatternBytes(size, seed);
  return std::string(bytes.begin(), bytes.end());
}

// The status line while file n of m is written, as its two texts stand.
std::string Progress(const std::string& verb, int n, int m, int diskette = 0) {
  // The verb and the counts come first, with a blank after them. Without a diskette number that
  // blank is dropped. With one, the text is filled to 39 characters so that the second text starts
  // in a fixed column: "Copy in progress.  File 1 of 3 " has 31 characters and gets 8 more blanks.
  // A first text longer than 39 would be cut, which the small counts used here don't reach.
  std::string line = verb + " in progress.  File " + std::to_string(n) + " of " + std::to_string(m) + " ";
  if (diskette == 0) return line.substr(0, line.size() - 1);
  line.resize(39, ' ');
  return line + "to diskette # " + std::to_string(diskette);
}

// A missing file gives an empty string rather than a failure, so an expected text that isn't empty
// checks existence as well.
std::string HostText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Compares whole texts, not parts of them, so a status line with one blank more or less is not
// counted.
int Count(const std::vector<std::string>& texts, const std::string& text) {
  return static_cast<int>(std::count(texts.begin(), texts.end(), text));
}

// Finds the first match at or after from, but returns its place counted from the start of the
// list, so results of different searches can be compared. The result is -1 when there is none. As
// -1 is less than any place, an order check with EXPECT_LT needs its own check that the earlier
// event was found. from must not lie beyond the end of the list.
std::ptrdiff_t IndexOf(const std::vector<std::string>& events, const std::string& event, std::size_t from = 0) {
  const auto it = std::find(events.begin() + static_cast<std::ptrdiff_t>(from), events.end(), event);
  return it == events.end() ? -1 : it - events.begin();
}

// 100 Hz then 80 Hz, five ticks each.
bool HasReportTones(const std::vector<HeadlessConsole::Sound>& sounds) {
  // The two tones must follow each other directly. Writing i + 1 < size() instead of i < size() -
  // 1 keeps an empty list from wrapping the unsigned size round to a huge number.
  for (std::size_t i = 0; i + 1 < sounds.size(); ++i) {
    if (sounds[i].hz == 100 && sounds[i].ticks == 5 && sounds[i + 1].hz == 80 && sounds[i + 1].ticks == 5) return true;
  }
  return false;
}

// Compared character for character with what the screen showed, so spelling and blanks here have
// to stay exactly as the program writes them.
const char* const FullReport = "Errors encountered. See Korvane.err for explaination.";
const char* const FirstFull = "Diskette 1 is full. Insert diskette 2  or [Q]uit.";

// Copies the files (names and sizes, in C:'s root) onto a set of 360K
// diskettes starting at diskette first, with the keys after given when the
// next diskette is asked for.
void CopyOnto360K(TransferRig& rig, const std::vector<std::pair<std::string, std::size_t>>& files,
                  const std::vector<KeyCode>& after = {Key::Space}, int first = 1) {
  rig.AddHostDrive('H');
  rig.AddHostDrive('C');
  fs::create_directories(rig.Root('A'));
  rig.AddImage('A', rig.Root('A') / "disk##.img", {"format=360K", "first=" + std::to_string(first)});
  unsigned seed = 0;
  // The seed is raised before use: the first file gets seed 1, the second seed 2, in the order of
  // the list given.
  for (const auto& [name, size] : files) rig.AddFile('C', name, Bytes(size, ++seed));
  Answers answers;
  answers.after = after;
  rig.Run(1, DialogueKeys(answers));
}

// Moves ONE.DAT (5000 bytes) and TWO.DAT (3000) from C: onto a set of 1.44M
// diskettes whose drive is made to misbehave first; after: the keys asked
// for during the transfer.
void MoveTwoFiles(TransferRig& rig, const std::function<void(WatchedDrive&)>& misbehave,
                  const std::vector<KeyCode>& after = {}) {
  rig.AddHostDrive('H');
  rig.AddHostDrive('C');
  rig.AddImageSet('A', "1.44M");
  rig.AddFile('C', "ONE.DAT", Bytes(5000, 1));
  rig.AddFile('C', "TWO.DAT", Bytes(3000, 2));
  // The drive has to be mounted before it can be made to misbehave, and the trouble has to be set
  // before the run begins.
  misbehave(rig.Watched('A'));
  Answers answers;
  answers.after = after;
  // Menu item 2 is Move; item 1, used elsewhere, is Copy.
  rig.Run(2, DialogueKeys(answers));
}

}  // namespace

TEST(TransferEngineTest, FillsEachDisketteFirstFitAndCountsFilesInTheOrderWritten) {
  TransferRig rig;
  // Files take whole clusters of 1,024 bytes. BIG.DAT fills 293 of them, 300,032 bytes of the
  // 362,496 a diskette holds. SMALL.DAT takes 40 more, which leaves 21,504 bytes.
  CopyOnto360K(rig, {{"BIG.DAT", 300000}, {"MID.DAT", 200000}, {"SMALL.DAT", 40000}});

  // 300 000 bytes leave 62 464 on a 360K diskette: the 200 000-byte file
  // waits for the second one while the 40 000-byte file goes out of turn.
  const std::vector<TransferRig::Created> created = rig.CreatedOn('A');
  ASSERT_EQ(created.size(), 3u);
  const struct {
    const char* file;
    int medium;
    const char* source;
  } expected[] = {{"A:\\BIG.DAT", 1, "C:\\BIG.DAT"}, {"A:\\SMALL.DAT", 1, "C:\\SMALL.DAT"},
                  {"A:\\MID.DAT", 2, "C:\\MID.DAT"}};
  // The number shown is the place in the order of writing, not in the table: SMALL.DAT is file 2
  // although the larger MID.DAT stands before it.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(created[i].file, expected[i].file);
    EXPECT_EQ(created[i].medium, expected[i].medium);
    EXPECT_EQ(created[i].status, Progress("Copy", i + 1, 3, expected[i].medium));
    EXPECT_EQ(created[i].sourceLine, expected[i].source);
    EXPECT_EQ(created[i].targetLine, expected[i].file);
  }
  EXPECT_EQ(Count(rig.StatusTexts(), FirstFull), 1);
  // Attention beeps before "Ok to begin?" and before the prompt; the set
  // moved on after the key.
  std::vector<int> tones;
  for (const HeadlessConsole::Sound& sound : rig.device.sounds) tones.push_back(sound.hz);
  EXPECT_EQ(tones, (std::vector<int>{1000, 2000, 1000, 2000}));
  // Each diskette is flushed before the user may take it out: at the prompt
  // and at the end.
  EXPECT_EQ(rig.EventsOn('A'), (std::vector<std::string>{"create A:\\BIG.DAT", "commit A:\\BIG.DAT",
                                                          "create A:\\SMALL.DAT", "commit A:\\SMALL.DAT", "flush A",
                                                          "next medium A", "create A:\\MID.DAT",
                                                          "commit A:\\MID.DAT", "flush A"}));
  EXPECT_EQ(rig.LogLines().size(), 1u);
  EXPECT_EQ(Count(rig.StatusTexts(), FullReport), 0);
  EXPECT_TRUE(ShownText(rig.AtMenuAfter(), 23, 16, 59).empty());
}

TEST(TransferEngineTest, TheDisketteKeyWaitsForThePromptAndAnswersItOnce) {
  // F12 pressed during the copy is the next key read: the diskette prompt's.
  TransferRig rig;
  // 300,000 and 200,000 bytes don't fit one 360K diskette together, so the prompt is sure to come
  // and to find F12 waiting.
  CopyOnto360K(rig, {{"BIG.DAT", 300000}, {"MID.DAT", 200000}}, {Key::F12});

  const std::vector<TransferRig::Created> created = rig.CreatedOn('A');
  ASSERT_EQ(created.size(), 2u);
  EXPECT_EQ(created[0].medium, 1);
  EXPECT_EQ(created[1].medium, 2);
  EXPECT_EQ(Count(rig.StatusTexts(), FirstFull), 1);
  const std::vector<std::string> events = rig.EventsOn('A');
  // F12 counts as the key that answers the prompt and moves the set on by one. Were it also obeyed
  // as the diskette key, the set would be moved a second time or a diskette chosen by number,
  // which the next checks would show.
  EXPECT_EQ(std::count(events.begin(), events.end(), "next medium A"), 1);
  EXPECT_EQ(IndexOf(events, "medium 2 A"), -1);
  for (const std::string& text : rig.StatusTexts()) EXPECT_EQ(text.find("holds diskette"), std::string::npos) << text;
  EXPECT_TRUE(fs::exists(rig.Member('A', 2)));
  // A third image would mean that the key had been used twice.
  EXPECT_FALSE(fs::exists(rig.Member('A', 3)));
}

TEST(TransferEngineTest, KeysOfTheRunNeitherAnswerTheStopQuestionNorActAfterIt) {
  // Typed ahead, y would answer the question unasked; F12 answers neither
  // yes nor no. None of them reaches the menu either.
  TransferRig rig;
  rig.AddHostDrive('H');
  rig.AddHostDrive('C');
  fs::create_directories(rig.Root('A'));
  rig.AddImage('A', rig.Root('A') / "disk##.img", {"format=360K"});
  // Both files fit the first diskette: 293 and 40 clusters make 340,992 of 362,496 bytes. No
  // diskette prompt comes up that could swallow one of the typed keys.
  rig.AddFile('C', "BIG.DAT", Bytes(300000, 1));
  rig.AddFile('C', "SMALL.DAT", Bytes(40000, 2));
  // Typing the keys from inside the commit of BIG.DAT puts them in the middle of the run, after
  // the first file and before the second. The Esc among them is what brings up the stop question.
  rig.onEvent = [&](const std::string& event) {
    if (event != "commit A:\\BIG.DAT") return;
    for (const KeyCode key : {KeyCode{'y'}, KeyCode{'y'}, Key::Esc, Key::F12, KeyCode{'y'}}) rig.device.TypeKey(key);
  };
  Answers answers;
  // These are meant for the stop question. F12 must leave it standing, and n then lets the Copy go
  // on.
  answers.after = {Key::F12, 'n'};
  rig.Run(1, DialogueKeys(answers));

  const std::vector<TransferRig::Created> created = rig.CreatedOn('A');
  ASSERT_EQ(created.size(), 2u);
  EXPECT_EQ(created[1].medium, 1);
  const std::vector<std::string> texts = rig.StatusTexts();
  EXPECT_EQ(Count(texts, "Stop the Copy? [y/n]"), 1);
  for (const std::string& text : texts) EXPECT_EQ(text.find("holds diskette"), std::string::npos) << text;
  const std::vector<std::string> events = rig.EventsOn('A');
  // SMALL.DAT is committed only if the run went on after the question, so neither an early y nor
  // F12 was taken for a yes.
  EXPECT_NE(IndexOf(events, "commit A:\\SMALL.DAT"), -1);
  EXPECT_EQ(IndexOf(events, "medium 2 A"), -1);
  EXPECT_TRUE(rig.MenuShownAfter());
  // The keys typed ahead were used up or dropped during the run. One left over would act on the
  // menu.
  EXPECT_EQ(rig.device.KeysLeft(), 0u);
}

TEST(TransferEngineTest, ASetStartedFurtherOnCountsFromItsFirstDiskette) {
  TransferRig rig;
  // The set starts at diskette 3, so the status line, the prompt and the names of the image files
  // all count 3 and 4, and no image is made for diskette 1.
  CopyOnto360K(rig, {{"BIG.DAT", 300000}, {"MID.DAT", 200000}}, {Key::Space}, 3);

  const std::vector<TransferRig::Created> created = rig.CreatedOn('A');
  ASSERT_EQ(created.size(), 2u);
  EXPECT_EQ(created[0].status, Progress("Copy", 1, 2, 3));
  EXPECT_EQ(created[1].status, Progress("Copy", 2, 2, 4));
  EXPECT_EQ(Count(rig.StatusTexts(), "Diskette 3 is full. Insert diskette 4  or [Q]uit."), 1);
  // at(0) throws on an empty listing, so a diskette without files fails the test here instead of
  // reading past the end.
  EXPECT_EQ(Mdir(rig.Member('A', 3).string()).at(0).name, "BIG.DAT");
  EXPECT_EQ(Mdir(rig.Member('A', 4).string()).at(0).name, "MID.DAT");
  EXPECT_FALSE(fs::exists(rig.Member('A', 1)));
}

TEST(TransferEngineTest, FileLargerThanAWholeDisketteIsLoggedWithoutAskingForAnother) {
  TransferRig rig;
  rig.AddHostDrive('H');
  rig.AddHostDrive('C');
  rig.AddImageSet('A', "360K");
  rig.AddFile('C', "HUGE.DAT", Bytes(400000, 1));  // a 360K diskette holds 362 496
  rig.AddFile('C', "A.DAT", Bytes(100000, 2));
  rig.AddFile('C', "B.DAT", Bytes(50000, 3));
  rig.Run(1, DialogueKeys(Answers{}));

  const std::vector<TransferRig::Created> created = rig.CreatedOn('A');
  ASSERT_EQ(created.size(), 2u);
  EXPECT_EQ(created[0].file, "A:\\A.DAT");
  EXPECT_EQ(created[1].file, "A:\\B.DAT");
  // The total of 3 includes the file too large to copy, while the running number counts files
  // being written. B.DAT is therefore 2 of 3, and no status ever says 3 of 3.
  EXPECT_EQ(created[1].status, Progress("Copy", 2, 3, 1));
  EXPECT_EQ(Count(rig.StatusTexts(), FirstFull), 0);
  const std::vector<std::string> log = rig.LogLines();
  ASSERT_EQ(log.size(), 2u);
  // The blanks fill the file name to 14 characters, not counting drive and directory: HUGE.DAT has
  // 8 and gets 6. The other expected log lines follow the same measure.
  EXPECT_EQ(log[1], "Error copying C:\\HUGE.DAT      File too large for the target drive");
  // The report and its two low tones.
  EXPECT_EQ(Count(rig.StatusTexts(), FullReport), 1);
  EXPECT_TRUE(HasReportTones(rig.device.sounds));
  // Another diskette could not have helped, so the set must not have been moved on for the sake of
  // HUGE.DAT.
  EXPECT_FALSE(fs::exists(rig.Member('A', 2)));
  EXPECT_EQ(CheckImage(rig.Member('A', 1).string()).status, 0);
}

TEST(TransferEngineTest, HostTargetOffersItsRealFreeSpaceNotTheCappedClusters) {
  TransferRig rig;
  rig.AddHostDrive('H');
  rig.AddHostDrive('C');
  rig.AddHostDrive('D');
  // 5 GB is well past what 65 535 clusters of 32K can say.
  const std::uintmax_t size = 5000000000;
  // The host must really have the room, as its free space is what the engine is expected to see.
  // The extra 1,000,000,000 bytes are a margin for whatever else uses the disk meanwhile.
  if (fs::space(rig.Root('D')).available < size + 1000000000) GTEST_SKIP() << "needs 6 GB free under " << rig.temp;
  rig.AddSparseFile('C', "BIG.DAT", size);
  rig.AddFile('C', "SMALL.DAT", "s");
  // The space test is what is looked at; the 5 GB are not written.
  rig.Watched('D').refuseCreates = true;
  Answers answers;
  answers.target = "D";
  answers.estimate = "";
  rig.Run(1, DialogueKeys(answers));

  EXPECT_EQ(Count(rig.StatusTexts(), "Target drive is full."), 0);
  const std::vector<TransferRig::Created> created = rig.CreatedOn('D');
  ASSERT_EQ(created.size(), 2u);
  EXPECT_EQ(created[0].file, "D:\\BIG.DAT");
  EXPECT_EQ(created[0].status, "Copy in progress.  File 1 of 2");
  EXPECT_EQ(created[1].file, "D:\\SMALL.DAT");
}

TEST(TransferEngineTest, FileLargerThanAFixedTargetIsLoggedNotTakenForAFullDrive) {
  const struct {
    const char* name;
    bool image;  // a FAT16 image, else a host directory
  } cases[] = {{"4 GiB onto a FAT16 image", true}, {"more than the whole host disk", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TransferRig rig;
    rig.AddHostDrive('H');
    rig.AddHostDrive('C');
    // 2 to the power of 32, one byte more than the 32-bit size field of a FAT directory entry can
    // hold.
    std::uintmax_t size = 4294967296;
    if (c.image) {
      const fs::path image = rig.temp / "fixed.img";
      ASSERT_EQ(RunTool("mkfs.fat -F 16 -C " + ShellQuote(image.string()) + " 20480").status, 0);
      rig.AddImage('D', image);
    } else {
      rig.AddHostDrive('D');
      // One byte more than the whole disk, so the file could not fit even if the disk were empty.
      // That sets it apart from a drive that merely has too little room left.
      size = fs::space(rig.Root('D')).capacity + 1;
    }
    rig.AddSparseFile('C', "BIG.DAT", size);
    rig.AddFile('C', "SMALL.DAT", "s");
    Answers answers;
    answers.target = "D";
    answers.estimate = "";
    rig.Run(1, DialogueKeys(answers));

    // Taking the file for a sign of a full drive would end the run before SMALL.DAT, which fits
    // easily, had its turn.
    EXPECT_EQ(Count(rig.StatusTexts(), "Target drive is full."), 0);
    const std::vector<std::string> log = rig.LogLines();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1], "Error copying C:\\BIG.DAT" + std::string(7, ' ') + "File too large for the target drive");
    EXPECT_EQ(Count(rig.StatusTexts(), FullReport), 1);
    // What fits is written; the file too large is never begun.
    const std::vector<TransferRig::Created> created = rig.CreatedOn('D');
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].file, "D:\\SMALL.DAT");
    if (c.image) {
      EXPECT_EQ(CheckImage((rig.temp / "fixed.img").string()).status, 0);
    } else {
      EXPECT_EQ(HostText(rig.Root('D') / "SMALL.DAT"), "s");
    }
  }
}

TEST(TransferEngineTest, AFixedTargetTakesFilesToItsLastFreeClusterThenSaysItIsFull) {
  // More than the image holds: the figures read for the first files serve
  // for the next ones while they leave room, never for a file that does not
  // fit.
  TransferRig rig;
  rig.AddHostDrive('H');
  rig.AddHostDrive('C');
  const fs::path image = rig.temp / "fixed.img";
  // mkfs.fat counts in blocks of 1,024 bytes, so the image has 32 MiB. The 24 files of 2 MiB below
  // need 48, and the run is bound to meet the end of the space.
  ASSERT_EQ(RunTool("mkfs.fat -F 16 -C " + ShellQuote(image.string()) + " 32768").status, 0);
  rig.AddImage('D', image);
  constexpr std::uintmax_t FileBytes = 2 << 20;
  for (int i = 10; i < 34; ++i) rig.AddSparseFile('C', "F" + std::to_string(i) + ".DAT", FileBytes);
  Answers answers;
  answers.target = "D";
  answers.estimate = "";
  rig.Run(1, DialogueKeys(answers));

  EXPECT_EQ(Count(rig.StatusTexts(), "Target drive is full."), 1);
  // "Error c" begins "Error copying". A full drive ends the run with one message and must not be
  // logged as the failure of a file.
  for (const std::string& line : rig.LogLines()) EXPECT_EQ(line.find("Error c"), std::string::npos) << line;
  const std::vector<TransferRig::Created> created = rig.CreatedOn('D');
  EXPECT_GE(created.size(), 10u);
  // Sixteen files would need all 32 MiB, but the FATs and the root directory take part of that, so
  // at most fifteen fit. The lower bound catches a run that gives up much too early.
  EXPECT_LT(created.size(), 16u);
  const std::vector<MdirEntry> listed = Mdir(image.string());
  EXPECT_EQ(listed.size(), created.size());
  for (const MdirEntry& entry : listed) EXPECT_EQ(entry.size, FileBytes) << entry.name;
  // The image is mounted afresh, so the free space comes from what was stored. Less than one
  // file's worth left means that the run did not stop while another file would still have fitted.
  EXPECT_LT(MountImage(image.string())->Space().freeBytes, FileBytes);
  EXPECT_EQ(CheckImage(image.string()).status, 0);
}

TEST(TransferEngineTest, AFixedTargetWhoseRootFillsUpSaysSoOnceAndEndsTheRun) {
  // A FAT16 root of 512 entries with 510 taken: two of six files go.
  for (const int menuItem : {1, 2}) {
    SCOPED_TRACE(menuItem == 1 ? "Copy" : "Move");
    TransferRig rig;
    rig.AddHostDrive('H');
    rig.AddHostDrive('C');
    const fs::path image = rig.temp / "fixed.img";
    ASSERT_EQ(RunTool("mkfs.fat -F 16 -C " + ShellQuote(image.string()) + " 32768").status, 0);
    {
      // The 510 files have short names and no data: each takes one root entry and no cluster, so
      // the directory fills up while the drive stays almost empty. The drive is flushed and
      // released at the end of this block, before the rig mounts the same image.
      std::unique_ptr<Drive> drive = MountImage(image.string());
      for (int i = 0; i < 510; ++i) ASSERT_TRUE(PutFile(*drive, {"R" + std::to_string(i)}, {}, {1990, 1, 1, 0, 0, 0}));
      drive->Flush();
    }
    rig.AddImage('D', image);
    for (int i = 1; i <= 6; ++i) rig.AddFile('C', "F" + std::to_string(i) + ".DAT", Bytes(1000, static_cast<unsigned>(i)));
    Answers answers;
    answers.target = "D";
    answers.estimate = "";
    rig.Run(menuItem, DialogueKeys(answers));

    EXPECT_EQ(Count(rig.StatusTexts(), "Target directory is full."), 1);
    const std::vector<std::string> log = rig.LogLines();
    // One line for the directory, not one for each of the four files left over.
    ASSERT_EQ(log.size(), 2u) << rig.Log();
    EXPECT_EQ(log[1], "Target directory is full.");
    const std::vector<MdirEntry> listed = Mdir(image.string());
    EXPECT_EQ(listed.size(), 512u);
    int copied = 0;
    for (const MdirEntry& entry : listed) {
      // Passes over the R files that were there before. The names copied begin with F, and the
      // digit after it is the seed: F3.DAT was made with seed 3.
      if (entry.name[0] != 'F') continue;
      ++copied;
      EXPECT_EQ(Mtype(image.string(), "::" + entry.name), PatternBytes(1000, entry.name[1] - '0')) << entry.name;
      EXPECT_EQ(fs::exists(rig.Root('C') / entry.name), menuItem == 1) << entry.name;
    }
    EXPECT_EQ(copied, 2);
    // Copy leaves all six sources. Move may delete only the two it has copied, so four remain.
    int atSource = 0;
    for (int i = 1; i <= 6; ++i) atSource += fs::exists(rig.Root('C') / ("F" + std::to_string(i) + ".DAT"));
    EXPECT_EQ(atSource, menuItem == 1 ? 6 : 4);
    EXPECT_EQ(CheckImage(image.string()).status, 0);
  }
}

TEST(TransferEngineTest, MoveDeletesASourceOnlyAfterItsCopyIsCommittedWholeAndFlushed) {
  for (const bool lyingMedium : {false, true}) {
    SCOPED_TRACE(lyingMedium ? "target stores less than it says" : "sound target");
    TransferRig rig;
    // With dropBytes set, the drive reports success but stores less than it was given, so a Move
    // that trusted the result of its writes would delete the only whole file.
    MoveTwoFiles(rig, [&](WatchedDrive& target) { target.dropBytes = lyingMedium; });

    for (const char* name : {"ONE.DAT", "TWO.DAT"}) {
      SCOPED_TRACE(name);
      const std::string source = std::string("C:\\") + name, target = std::string("A:\\") + name;
      const std::ptrdiff_t commit = IndexOf(rig.events, "commit " + target);
      const std::ptrdiff_t deletion = IndexOf(rig.events, "delete " + source);
      if (lyingMedium) {
        EXPECT_EQ(deletion, -1);
        EXPECT_TRUE(fs::exists(rig.Root('C') / name));
      } else {
        // An ASSERT, because the value is cast to an unsigned start for the next search: -1 would
        // become a huge number and point far outside the list.
        ASSERT_NE(commit, -1);
        const std::ptrdiff_t flush = IndexOf(rig.events, "flush A", static_cast<std::size_t>(commit));
        ASSERT_NE(deletion, -1);
        // Needed beside the order check below, since a missing flush gives -1, which is less than
        // any deletion's place.
        EXPECT_NE(flush, -1);
        EXPECT_LT(flush, deletion) << "the copy reached its medium before the source went";
        EXPECT_FALSE(fs::exists(rig.Root('C') / name));
      }
    }
    const std::vector<TransferRig::Created> created = rig.CreatedOn('A');
    // Both files are tried on the lying medium too: a copy that isn't whole costs its own file and
    // doesn't end the Move.
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(created[1].status, Progress("Move", 2, 2, 1));
    const std::vector<std::string> log = rig.LogLines();
    if (lyingMedium) {
      ASSERT_EQ(log.size(), 3u);
      EXPECT_EQ(log[1], "Error moving C:\\ONE.DAT       Copy not whole, source kept");
      EXPECT_EQ(log[2], "Error moving C:\\TWO.DAT       Copy not whole, source kept");
    } else {
      EXPECT_EQ(log.size(), 1u);
    }
  }
}

TEST(TransferEngineTest, MoveKeepsTheSourceWhileItsCopyCannotBeFlushed) {
  for (const char answer : {'n', 'y'}) {
    SCOPED_TRACE(answer == 'n' ? "abandoned at the error" : "retried");
    TransferRig rig;
    MoveTwoFiles(
        rig,
        [](WatchedDrive& target) {
          target.flushError = DosError::DeviceFault;
          // Just one flush fails. Answering y repeats it with success, while n gives up at that
          // point.
          target.failuresLeft = 1;
        },
        {static_cast<KeyCode>(answer)});

    const std::vector<std::string> shown = rig.StatusTexts();
    EXPECT_NE(std::find(shown.begin(), shown.end(), WithRetryQuestion("Device Fault.")), shown.end());
    if (answer == 'n') {
      // The first copy is on the diskette, but nothing vouches for it.
      EXPECT_TRUE(fs::exists(rig.Root('C') / "ONE.DAT"));
      EXPECT_TRUE(fs::exists(rig.Root('C') / "TWO.DAT"));
      EXPECT_EQ(IndexOf(rig.events, "delete C:\\ONE.DAT"), -1);
      // TWO.DAT was never begun: after an n at the flush the run ends.
      EXPECT_EQ(rig.CreatedOn('A').size(), 1u);
    } else {
      // The complete list of events on C: with a retry, each source is deleted once and nothing
      // else happens there.
      EXPECT_EQ(rig.EventsOn('C'), (std::vector<std::string>{"delete C:\\ONE.DAT", "delete C:\\TWO.DAT"}));
      EXPECT_LT(IndexOf(rig.events, "flush A"), IndexOf(rig.events, "delete C:\\ONE.DAT"));
      EXPECT_EQ(Mtype(rig.Member('A', 1).string(), "::/ONE.DAT"), PatternBytes(5000, 1));
    }
    // Checked for both answers: the log is let go whether the run ends early or goes through.
    EXPECT_EQ(rig.state.Command.ErrorLog, nullptr);
  }
}

TEST(TransferEngineTest, TargetThatIsTheSourceItselfIsNeitherDeletedNorWritten) {
  for (const bool dosLimits : {false, true})
  for (const int item : {1, 2}) {
    SCOPED_TRACE(std::string(item == 1 ? "Copy" : "Move") + (dosLimits ? ", --dos-limits" : ""));
    TransferRig rig;
    rig.state.DosLimits = dosLimits;
    rig.AddHostDrive('H');
    rig.AddHostDrive('C');
    // D: is C:\SUB under another letter.
    rig.AddHostDriveAt('D', rig.Root('C') / "SUB");
    rig.AddFile('C', "SUB/ONE.TXT", "first file");
    rig.AddFile('C', "SUB/TWO.TXT", "second");
    Answers answers;
    // The second line of the picker is \SUB\, so the files read from C: are the very ones that D:
    // shows in its root. Opening D:\ONE.TXT for writing would empty the source before it was read.
    answers.picker = {Key::Down, Key::Space, Key::Enter};
    answers.target = "D";
    answers.estimate = "";
    rig.Run(item, DialogueKeys(answers));

    EXPECT_EQ(HostText(rig.Root('C') / "SUB" / "ONE.TXT"), "first file");
    EXPECT_EQ(HostText(rig.Root('C') / "SUB" / "TWO.TXT"), "second");
    // rfind with start 0 finds the word only at the beginning of the event, so this says that no
    // event is a deletion, on either drive.
    for (const std::string& event : rig.events) EXPECT_NE(event.rfind("delete", 0), 0u) << event;
    const std::string verb = item == 1 ? "Error copying " : "Error moving ";
    const std::vector<std::string> log = rig.LogLines();
    ASSERT_EQ(log.size(), 3u);
    // The DOS tables' line gives the result alone.
    const std::string cause = dosLimits ? "Error code-1 " : "Target is the source file";
    EXPECT_EQ(log[1], verb + "C:\\SUB\\ONE.TXT       " + cause);
    EXPECT_EQ(log[2], verb + "C:\\SUB\\TWO.TXT       " + cause);
    EXPECT_EQ(Count(rig.StatusTexts(), FullReport), 1);
  }
}

TEST(TransferEngineTest, AFailedCopyNamesItsCauseInTheLog) {
  // BIG.DAT goes first (the largest) and fails or not; the case's trouble
  // is SMALL.DAT's.
  enum Trouble { Vanished, LinkOut, ReadOnly, NoRoomOnTheNextDiskette };
  const struct {
    const char* name;
    Trouble trouble;
    const char* cause;
  } cases[] = {
      {"source gone during the copy before it", Vanished, "Source file vanished"},
      {"target name a link out of the drive", LinkOut, "Symbolic link refused"},
      {"target a read-only file", ReadOnly, "Target file is read-only"},
      {"next diskette fuller than it was", NoRoomOnTheNextDiskette, "File did not fit the target"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TransferRig rig;
    rig.AddHostDrive('H');
    rig.AddHostDrive('C');
    TempTree outside;
    // Lies outside the drives of the rig. Its text is compared after each case, so a write through
    // the link would be noticed.
    outside.File("ELSEWHERE.DAT", "not ours");
    Answers answers;
    if (c.trouble == NoRoomOnTheNextDiskette) {
      // Diskette 1 takes BIG.DAT alone; diskette 2 is put in with little room.
      rig.AddFile('C', "BIG.DAT", std::string(300000, 'b'));
      rig.AddFile('C', "SMALL.DAT", std::string(200000, 's'));
      fs::create_directories(rig.Root('A'));
      const fs::path second = rig.Member('A', 2);
      // Diskette 2 is prepared before the set is mounted. The filler leaves 62,464 bytes.
      // SMALL.DAT would fit an empty diskette, so it isn't too large for the target, and the
      // shortage shows only once this diskette is in the drive.
      ASSERT_EQ(RunTool("mformat -C -f 360 -i " + ShellQuote(second.string()) + " ::").status, 0);
      const fs::path filler = rig.temp / "FILLER.DAT";
      WriteHostFile(filler.string(), std::vector<std::uint8_t>(300000, 'f'));
      ASSERT_EQ(RunTool("mcopy -i " + ShellQuote(second.string()) + " " + ShellQuote(filler.string()) + " ::").status, 0);
      rig.AddImageSet('A', "360K");
      answers.after = {' '};
    } else {
      rig.AddFile('C', "BIG.DAT", std::string(30000, 'b'));
      rig.AddFile('C', "SMALL.DAT", "small");
      const fs::path target = rig.AddHostDrive('T');
      answers.target = "T";
      answers.estimate = "";
      if (c.trouble == Vanished) {
        // The first write to T: belongs to BIG.DAT. By then SMALL.DAT is already in the table of
        // files, so it vanishes after the search and before its own turn. Further writes call this
        // again, which does no harm: fs::remove returns false for a missing file.
        rig.Watched('T').onWrite = [&](const std::string&, std::uint64_t) { fs::remove(rig.Root('C') / "SMALL.DAT"); };
      } else if (c.trouble == LinkOut) {
        fs::create_symlink(outside.Path("ELSEWHERE.DAT"), target / "SMALL.DAT");
      } else {
        rig.AddFile('T', "SMALL.DAT", "old");
        fs::permissions(target / "SMALL.DAT", fs::perms(0444));
      }
    }
    rig.Run(1, DialogueKeys(answers));

    const std::vector<std::string> log = rig.LogLines();
    // The heading and one error: BIG.DAT went through, and SMALL.DAT is reported once.
    ASSERT_EQ(log.size(), 2u) << rig.Log();
    EXPECT_EQ(log[1], std::string("Error copying C:\\SMALL.DAT     ") + c.cause);
    EXPECT_EQ(outside.Read("ELSEWHERE.DAT"), "not ours");
  }
}

TEST(TransferEngineTest, ADotPatternCopiesTheHostsDotFilesUnderTheirOwnNames) {
  TransferRig rig;
  rig.AddHostDrive('H');
  rig.AddHostDrive('C');
  const fs::path target = rig.AddHostDrive('T');
  rig.AddFile('C', ".profile", "settings");
  rig.AddFile('C', "readme.txt", "text");
  Answers answers;
  answers.spec = ".*";
  answers.target = "T";
  answers.estimate = "";
  rig.Run(1, DialogueKeys(answers));

  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(target)) names.push_back(entry.path().filename());
  // The order of a directory_iterator isn't defined, but a single expected name doesn't depend on
  // it. readme.txt has to stay behind.
  EXPECT_EQ(names, std::vector<std::string>{".profile"});
  EXPECT_EQ(HostText(target / ".profile"), "settings");
  EXPECT_EQ(rig.LogLines().size(), 1u) << rig.Log();
}

TEST(TransferEngineTest, MoveNeverReplacesTheCopyOfAFileItHasAlreadyMoved) {
  // A list naming one file twice puts it in the table twice.
  TransferRig rig;
  rig.AddHostDrive('H');
  rig.AddHostDrive('C');
  rig.AddHostDrive('D');
  // The second entry comes up when ONE.TXT is already gone from C: and its copy on D: is all that
  // is left. Clearing the target for it would lose the data for good.
  rig.AddFile('H', "TWICE.LST", ListText({"ONE.TXT", "ONE.TXT"}));
  rig.AddFile('C', "ONE.TXT", "the only data");
  Answers answers;
  answers.list = "TWICE.LST";
  answers.drives = "CQ";
  answers.target = "D";
  answers.estimate = "";
  rig.Run(2, DialogueKeys(answers));

  EXPECT_FALSE(fs::exists(rig.Root('C') / "ONE.TXT"));
  EXPECT_EQ(HostText(rig.Root('D') / "ONE.TXT"), "the only data");
  const std::vector<std::string> log = rig.LogLines();
  ASSERT_EQ(log.size(), 2u);
  // The cause named is the target, although the source is missing by then as well.
  EXPECT_EQ(log[1], "Error moving C:\\ONE.TXT       Target is a file this Move made");
}

// The log of a Copy byte for byte as it has always been written: a file too
// large for any diskette and two written out of turn (and so done before
// their places in the table come), an empty one among them.
TEST(TransferEngineTest, GoldenLogOfACopyWithAFailureAndAFileDoneOutOfTurn) {
  TransferRig rig;
  // HUGE.DAT exceeds the 362,496 bytes of an empty diskette. BIG.DAT leaves 62,464, too little for
  // MID.DAT, but SMALL.DAT and EMPTY.DAT, which needs no cluster, still go onto diskette 1.
  // MID.DAT follows on diskette 2.
  CopyOnto360K(rig, {{"HUGE.DAT", 400000}, {"BIG.DAT", 300000}, {"MID.DAT", 200000}, {"SMALL.DAT", 40000},
                     {"EMPTY.DAT", 0}});

  const std::vector<TransferRig::Created> created = rig.CreatedOn('A');
  std::vector<std::string> order;
  for (const TransferRig::Created& file : created) order.push_back(file.file + " " + std::to_string(file.medium));
  EXPECT_EQ(order, (std::vector<std::string>{"A:\\BIG.DAT 1", "A:\\SMALL.DAT 1", "A:\\EMPTY.DAT 1", "A:\\MID.DAT 2"}));
  // header keeps iterators into this string, so it has to outlive the check of the suffix below.
  const std::string log = rig.Log();
  std::smatch header;
  // The date and the hour are fixed, while minutes and seconds may differ from run to run.
  // Everything after the heading is compared exactly, line ends included.
  ASSERT_TRUE(std::regex_search(log, header, std::regex(R"(^03-05-1989    12:\d\d:\d\d\r\n)"))) << log;
  // The total counts what was written: 300,000 + 200,000 + 40,000 + 0 bytes in 4 files. HUGE.DAT
  // appears as the one error and adds nothing to the sum.
  EXPECT_EQ(header.suffix().str(),
            "Error copying C:\\HUGE.DAT      File too large for the target drive\r\n"
            "4 files, 540,000 bytes, 2 diskettes, 0:00, 1 error\r\n");
}
