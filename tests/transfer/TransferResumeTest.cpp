// A backup onto diskettes stopped part-way goes on where it stopped: only
// the files the set does not hold verified are written, from the diskette it
// stopped on, the catalogue going on in the same set; N starts afresh, and a
// catalogue that cannot be trusted is never gone by.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <set>

#include "drive/StopRequest.h"
#include "fat/FatFormat.h"
#include "support/ImageFixture.h"
#include "support/ImageMount.h"
#include "support/TransferRig.h"
#include "transfer/Catalogue.h"

namespace {

namespace fs = std::filesystem;

// Eight files, three to a 360K diskette: a set of three diskettes.
constexpr int FileCount = 8;
std::string NameOf(int i) { return "F" + std::to_string(i) + ".DAT"; }
std::vector<std::uint8_t> BytesOf(int i) {
  return PatternBytes(110000 + static_cast<std::size_t>(i) * 100, static_cast<unsigned>(i + 40));
}

std::string Text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

const std::string Continue2 = "Continue the backup stopped on diskette 2? [y/n]";

// Sources on C:, a set of 360K diskettes in A:, the log and its catalogue on H:.
struct Backup {
  ~Backup() { ClearStopRequest(); }

  Backup() {
    rig.AddHostDrive('H');
    rig.AddHostDrive('C');
    rig.AddImageSet('A', "360K");
    rig.state.Catalogues = true;
    rig.state.Verify = std::nullopt;  // as the program runs: diskettes are read back
    for (int i = 0; i < FileCount; ++i) rig.AddFile('C', NameOf(i), Text(BytesOf(i)));
  }

  // The same Copy or Move again, as after a fresh start: the set at its
  // first diskette, the keys after "Ok to begin?" given.
  void Again(int menuItem, const std::vector<KeyCode>& after) {
    rig.Watched('A').SelectMedium(1);
    rig.created.clear();
    Answers answers;
    answers.target = target;
    answers.after = after;
    rig.Run(menuItem, DialogueKeys(answers));
  }

  // Type Esc when the first file goes onto diskette n of a first run (the
  // question comes before the next file).
  void EscOnDiskette(int n = 2) {
    rig.onEvent = [this, n, media = 1](const std::string& event) mutable {
      if (event == "next medium A") ++media;
      if (media == n && event.starts_with("commit A:\\F")) {
        rig.device.TypeKey(Key::Esc);
        media = 0;
      }
    };
  }
  // Ask for a stop by signal, as a kill leaves it: no catalogue written.
  void KillOnDiskette(int n) {
    rig.onEvent = [this, n, media = 1](const std::string& event) mutable {
      if (event == "next medium " + target) ++media;
      if (event.starts_with("medium ") && event.ends_with(target)) media = std::stoi(event.substr(7));
      if (media == n && event.starts_with("commit " + target + ":\\F")) RequestStop(SIGKILL);
    };
  }
  bool Killed(int menuItem, const std::vector<KeyCode>& after, bool again) {
    try {
      if (again) {
        Again(menuItem, after);
      } else {
        Answers answers;
        answers.target = target;
        answers.after = after;
        rig.Run(menuItem, DialogueKeys(answers));
      }
    } catch (const StopRequested&) {
      ClearStopRequest();
      rig.onEvent = nullptr;
      // The program is gone: what it did not read goes with it.
      while (rig.device.KeysLeft() > 0) rig.device.ReadKey(Screen{});
      return true;
    }
    return false;
  }

  std::optional<Catalogue> CatalogueOf(const fs::path& file) {
    if (!fs::exists(file)) return std::nullopt;
    CatalogueReading reading = ParseCatalogue(Text(ReadHostFile(file.string())));
    if (reading.Fault != CatalogueFault::None) return std::nullopt;
    return reading.Value;
  }
  std::optional<Catalogue> OnDiskette(int n) {
    const std::optional<std::vector<std::uint8_t>> text = Mtype(rig.Member('A', n).string(), "::/KORVANE.CAT");
    if (!text) return std::nullopt;
    CatalogueReading reading = ParseCatalogue(Text(*text));
    if (reading.Fault != CatalogueFault::None) return std::nullopt;
    return reading.Value;
  }
  std::optional<Catalogue> Home() { return CatalogueOf(rig.Root('H') / "KORVANE.CAT"); }

  // The paths the home catalogue calls verified.
  std::set<std::string> HeldVerified() {
    std::set<std::string> held;
    if (const std::optional<Catalogue> home = Home())
      for (const CatalogueRow& row : home->Rows)
        if (row.Verified) held.insert(row.Path);
    return held;
  }
  std::set<std::string> CreatedFiles(char letter = 'A') {
    std::set<std::string> files;
    for (const TransferRig::Created& c : rig.CreatedOn(letter))
      if (c.file.substr(3) != "KORVANE.CAT") files.insert(c.file.substr(3));
    return files;
  }

  // The finished set: the last diskette's catalogue of the set given, every
  // file once on it and verified, each diskette clean and holding just what
  // its rows list.
  void ExpectWholeSet(std::uint64_t set, int diskettes, const std::set<int>& gone = {}) {
    const std::optional<Catalogue> last = OnDiskette(diskettes);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->SetId, set);
    EXPECT_EQ(last->State, CatalogueState::Complete);
    EXPECT_EQ(last->DisketteCount, diskettes);
    EXPECT_FALSE(fs::exists(rig.Member('A', diskettes + 1)));
    ASSERT_EQ(last->Rows.size(), static_cast<std::size_t>(FileCount) - gone.size());
    for (int i = 0; i < FileCount; ++i) {
      if (gone.count(i) != 0) continue;
      const auto row = std::find_if(last->Rows.begin(), last->Rows.end(),
                                    [&](const CatalogueRow& r) { return r.Path == NameOf(i); });
      ASSERT_NE(row, last->Rows.end()) << NameOf(i);
      EXPECT_TRUE(row->Verified) << NameOf(i);
      EXPECT_EQ(Mtype(rig.Member('A', row->Diskette).string(), "::/" + NameOf(i)), BytesOf(i)) << NameOf(i);
    }
    for (int n = 1; n <= diskettes; ++n) {
      const std::string image = rig.Member('A', n).string();
      EXPECT_EQ(CheckImage(image).status, 0) << CheckImage(image).output;
      std::set<std::string> listed, there;
      for (const CatalogueRow& row : last->Rows)
        if (row.Diskette == n) listed.insert(row.Path);
      for (const MdirEntry& entry : Mdir(image))
        if (entry.name != "KORVANE.CAT") there.insert(entry.name);
      EXPECT_EQ(there, listed) << "diskette " << n;
    }
  }

  // The last run started afresh: every file written again, as a set of its
  // own.
  void ExpectAfresh(std::uint64_t stoppedSet) {
    EXPECT_EQ(CreatedFiles().size(), static_cast<std::size_t>(FileCount));
    const std::optional<Catalogue> first = OnDiskette(1);
    ASSERT_TRUE(first);
    EXPECT_NE(first->SetId, stoppedSet);
    ExpectWholeSet(first->SetId, 3);
  }

  TransferRig rig;
  std::string target = "A";  // the diskette drive
};

}  // namespace

TEST(TransferResumeTest, AStoppedBackupGoesOnFromTheDisketteItStoppedOnWritingOnlyWhatTheSetDoesNotHoldVerified) {
  struct Case {
    const char* what;
    int menuItem;
    bool escOn2;                 // Y to the stop question on diskette 2; else Q at the first prompt
    std::vector<KeyCode> after;  // of the first run
  };
  for (const Case& c : {Case{"Copy, Q at the prompt", 1, false, {'Q'}}, Case{"Move, Q at the prompt", 2, false, {'q'}},
                        Case{"Copy, stopped on diskette 2", 1, true, {Key::Space, 'y'}},
                        Case{"Move, stopped on diskette 2", 2, true, {Key::Space, 'y'}}}) {
    SCOPED_TRACE(c.what);
    Backup fresh;
    TransferRig& rig = fresh.rig;
    if (c.escOn2) fresh.EscOnDiskette();
    Answers answers;
    answers.after = c.after;
    rig.Run(c.menuItem, DialogueKeys(answers));
    rig.onEvent = nullptr;
    const std::optional<Catalogue> first = fresh.OnDiskette(1);
    ASSERT_TRUE(first);
    const std::set<std::string> held = fresh.HeldVerified();
    EXPECT_EQ(held.size(), 3u);  // diskette 1's
    // A Move keeps every source the set does not hold verified.
    for (int i = 0; i < FileCount; ++i)
      EXPECT_EQ(fs::exists(rig.Root('C') / NameOf(i)), c.menuItem == 1 || held.count(NameOf(i)) == 0) << NameOf(i);

    const std::size_t shown = rig.StatusTexts().size();
    fresh.Again(c.menuItem, {'y', Key::Space});
    const std::vector<std::string> texts = rig.StatusTexts();
    EXPECT_NE(std::find(texts.begin() + static_cast<std::ptrdiff_t>(shown), texts.end(), Continue2), texts.end());
    // Only the files the set did not hold verified were written, from diskette 2 on.
    std::set<std::string> wanted;
    for (int i = 0; i < FileCount; ++i)
      if (held.count(NameOf(i)) == 0) wanted.insert(NameOf(i));
    EXPECT_EQ(fresh.CreatedFiles(), wanted);
    for (const TransferRig::Created& created : rig.CreatedOn('A')) EXPECT_GE(created.medium, 2) << created.file;
    fresh.ExpectWholeSet(first->SetId, 3);
    for (int i = 0; i < FileCount; ++i) EXPECT_EQ(fs::exists(rig.Root('C') / NameOf(i)), c.menuItem == 1) << NameOf(i);
  }
}

TEST(TransferResumeTest, AKilledRunAndAKilledContinuedRunAreContinuedEachCopyTheKillLeftUnverifiedWrittenAgain) {
  for (const int menuItem : {1, 2}) {
    SCOPED_TRACE(menuItem == 1 ? "Copy" : "Move");
    Backup fresh;
    TransferRig& rig = fresh.rig;
    fresh.KillOnDiskette(2);
    ASSERT_TRUE(fresh.Killed(menuItem, {Key::Space}, false));
    const std::optional<Catalogue> first = fresh.OnDiskette(1);
    ASSERT_TRUE(first);
    // The kill left a copy on diskette 2 that no catalogue lists.
    EXPECT_FALSE(Mdir(rig.Member('A', 2).string()).empty());
    EXPECT_FALSE(fresh.OnDiskette(2));

    fresh.KillOnDiskette(3);
    ASSERT_TRUE(fresh.Killed(menuItem, {'y', Key::Space}, true));
    fresh.Again(menuItem, {'y'});
    const std::vector<std::string> texts = rig.StatusTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Continue the backup stopped on diskette 3? [y/n]"), texts.end());
    fresh.ExpectWholeSet(first->SetId, 3);
    for (int i = 0; i < FileCount; ++i) EXPECT_EQ(fs::exists(rig.Root('C') / NameOf(i)), menuItem == 1) << NameOf(i);
  }
}

TEST(TransferResumeTest, ACopyOnTheStoppedDisketteNotReadBackGoesEvenWhereItsSourceIsGone) {
  Backup b;
  b.EscOnDiskette();
  Answers answers;
  answers.after = {Key::Space, 'y'};
  b.rig.Run(1, DialogueKeys(answers));
  b.rig.onEvent = nullptr;
  const std::optional<Catalogue> stopped = b.OnDiskette(2);
  ASSERT_TRUE(stopped);
  ASSERT_EQ(stopped->Rows.back().Diskette, 2);
  ASSERT_FALSE(stopped->Rows.back().Verified);
  const std::string unread = stopped->Rows.back().Path;  // the copy the stop left unread back
  const int source = std::stoi(unread.substr(1));
  fs::remove(b.rig.Root('C') / unread);
  b.Again(1, {'y', Key::Space});
  b.ExpectWholeSet(stopped->SetId, 3, {source});
}

TEST(TransferResumeTest, AFileChangedSinceItsCopyWasVerifiedIsWrittenAgain) {
  Backup b;
  Answers answers;
  answers.after = {'Q'};
  b.rig.Run(1, DialogueKeys(answers));
  ASSERT_EQ(b.HeldVerified().count("F7.DAT"), 1u);
  // The same size and time, other bytes.
  const std::vector<std::uint8_t> changed = PatternBytes(BytesOf(7).size(), 99);
  b.rig.AddFile('C', "F7.DAT", Text(changed));
  b.Again(1, {'y', Key::Space});
  EXPECT_EQ(b.CreatedFiles().count("F7.DAT"), 1u);
  const std::optional<Catalogue> last = b.OnDiskette(3);
  ASSERT_TRUE(last);
  const auto row = std::find_if(last->Rows.rbegin(), last->Rows.rend(),
                                [](const CatalogueRow& r) { return r.Path == "F7.DAT"; });
  ASSERT_NE(row, last->Rows.rend());
  EXPECT_GE(row->Diskette, 2);
  EXPECT_TRUE(row->Verified);
  EXPECT_EQ(Mtype(b.rig.Member('A', row->Diskette).string(), "::/F7.DAT"), changed);
}

TEST(TransferResumeTest, NStartsAfreshAsANewSetAndAKillBeforeItsFirstPromptOffersNothingOfTheOldOne) {
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "afresh, killed on diskette 1" : "afresh");
    Backup b;
    Answers answers;
    answers.after = {'Q'};
    b.rig.Run(1, DialogueKeys(answers));
    const std::optional<Catalogue> stopped = b.OnDiskette(1);
    ASSERT_TRUE(stopped);
    if (killed) {
      // Diskette 1 no longer holds what the stopped set's catalogue said of
      // it: nothing of that set may be offered after this.
      b.KillOnDiskette(1);
      ASSERT_TRUE(b.Killed(1, {'n'}, true));
      const std::size_t shown = b.rig.StatusTexts().size();
      b.Again(1, {Key::Space, Key::Space});
      const std::vector<std::string> texts = b.rig.StatusTexts();
      for (std::size_t i = shown; i < texts.size(); ++i)
        EXPECT_FALSE(texts[i].starts_with("Continue the backup")) << texts[i];
    } else {
      b.Again(1, {'n', Key::Space, Key::Space});
    }
    b.ExpectAfresh(stopped->SetId);
  }
}

TEST(TransferResumeTest, ACatalogueDamagedOrOfAnotherSetIsNeverGoneBy) {
  struct Case {
    const char* what;
    std::function<void(Backup&)> spoil;
    std::string told;  // on the status line
    bool asked;        // the diskettes alone tell of the stopped run
  };
  const auto editHome = [](Backup& r) {
    const fs::path home = r.rig.Root('H') / "KORVANE.CAT";
    std::vector<std::uint8_t> text = ReadHostFile(home.string());
    text[text.size() / 2] ^= 1;
    WriteHostFile(home.string(), text);
  };
  const auto homeOfAnotherSet = [](Backup& r) {
    Catalogue other = *r.Home();
    other.SetId ^= 0x55;
    const std::string text = CatalogueText(other);
    WriteHostFile((r.rig.Root('H') / "KORVANE.CAT").string(), {text.begin(), text.end()});
  };
  const auto editDiskette1 = [](Backup& r) {
    std::unique_ptr<Drive> image = MountImage(r.rig.Member('A', 1).string());
    std::vector<std::uint8_t> text = *GetFile(*image, {"KORVANE.CAT"});
    text[text.size() / 2] ^= 1;
    ASSERT_TRUE(PutFile(*image, {"KORVANE.CAT"}, text, DosTime{2027, 1, 3, 5, 0, 0}));
    image->Flush();
  };
  for (const Case& c : {Case{"the home copy edited", editHome, "KORVANE.CAT not trusted: checksum mismatch", true},
                        Case{"the home copy of another set", homeOfAnotherSet, "", true},
                        Case{"diskette 1's edited", editDiskette1, "KORVANE.CAT not trusted: checksum mismatch", false}}) {
    SCOPED_TRACE(c.what);
    Backup fresh;
    TransferRig& rig = fresh.rig;
    // Stopped on diskette 3: where the copy at home is not gone by, the
    // diskettes tell it, each read in turn.
    fresh.EscOnDiskette(3);
    Answers answers;
    answers.after = {Key::Space, Key::Space, 'y'};
    rig.Run(1, DialogueKeys(answers));
    rig.onEvent = nullptr;
    const std::optional<Catalogue> first = fresh.OnDiskette(1);
    ASSERT_TRUE(first);
    c.spoil(fresh);
    const std::size_t shown = rig.StatusTexts().size();
    if (c.asked) {
      fresh.Again(1, {'y'});
      EXPECT_EQ(fresh.CreatedFiles(), (std::set<std::string>{"F1.DAT", "F0.DAT"}));
    } else {
      fresh.Again(1, {Key::Space, Key::Space});
    }
    const std::vector<std::string> all = rig.StatusTexts();
    const std::vector<std::string> texts(all.begin() + static_cast<std::ptrdiff_t>(shown), all.end());
    if (!c.told.empty()) {
      EXPECT_NE(std::find(texts.begin(), texts.end(), c.told), texts.end());
    }
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "Continue the backup stopped on diskette 3? [y/n]") != texts.end(),
              c.asked);
    if (c.asked) {
      fresh.ExpectWholeSet(first->SetId, 3);
    } else {
      fresh.ExpectAfresh(first->SetId);
    }
  }
}

TEST(TransferResumeTest, ByHandTheDisketteItStoppedOnIsAskedForByItsNumber) {
  Backup b;
  TransferRig& rig = b.rig;
  // One drive of one image, its diskettes kept beside it and put in by hand.
  const fs::path loose = rig.temp / "loose.img";
  std::map<int, fs::path> diskettes;
  const auto blank = [&](int n) {
    const fs::path path = rig.temp / ("hand" + std::to_string(n) + ".img");
    WriteHostFile(path.string(), BlankImage(DisketteFormat::K360, ""));
    diskettes[n] = path;
  };
  blank(1);
  fs::copy_file(diskettes[1], loose);
  rig.AddImage('B', loose);
  std::vector<int> order;  // what goes in at each change, after the one in the drive goes back
  int inDrive = 1;
  rig.onEvent = [&](const std::string& event) {
    if (event != "next medium B" || order.empty()) return;
    fs::copy_file(loose, diskettes[inDrive], fs::copy_options::overwrite_existing);
    inDrive = order.front();
    order.erase(order.begin());
    if (diskettes.count(inDrive) == 0) blank(inDrive);
    fs::copy_file(diskettes[inDrive], loose, fs::copy_options::overwrite_existing);
  };
  Answers answers;
  answers.target = "B";
  answers.after = {'Q'};
  rig.Run(1, DialogueKeys(answers));
  const std::set<std::string> held = b.HeldVerified();
  ASSERT_EQ(held.size(), 3u);

  // Diskette 1 is still in the drive: diskette 1 again, by mistake, then 2.
  order = {1, 2, 3};
  rig.created.clear();
  const std::size_t asked = rig.device.atKey.size();
  answers.after = {'y', Key::Space, Key::Space, Key::Space};
  rig.Run(1, DialogueKeys(answers));
  fs::copy_file(loose, diskettes[inDrive], fs::copy_options::overwrite_existing);
  std::vector<std::string> prompts;
  for (std::size_t i = asked; i < rig.device.atKey.size(); ++i) prompts.push_back(ShownText(rig.device.atKey[i], 23, 16, 59));
  const std::vector<std::string> wanted = {Continue2, "Insert diskette 2 or [Q]uit.",
                                           "This is diskette 1; insert diskette 2 or [Q]uit.",
                                           "Diskette 2 is full. Insert diskette 3  or [Q]uit."};
  for (const std::string& prompt : wanted)
    EXPECT_NE(std::find(prompts.begin(), prompts.end(), prompt), prompts.end()) << prompt;
  EXPECT_EQ(b.CreatedFiles('B').size(), static_cast<std::size_t>(FileCount) - held.size());
  const std::optional<std::vector<std::uint8_t>> text = Mtype(diskettes[3].string(), "::/KORVANE.CAT");
  ASSERT_TRUE(text);
  const CatalogueReading last = ParseCatalogue(Text(*text));
  ASSERT_EQ(last.Fault, CatalogueFault::None);
  EXPECT_EQ(last.Value.State, CatalogueState::Complete);
  EXPECT_EQ(last.Value.Rows.size(), static_cast<std::size_t>(FileCount));
  for (const CatalogueRow& row : last.Value.Rows) {
    EXPECT_TRUE(row.Verified) << row.Path;
    const int i = std::stoi(row.Path.substr(1));
    EXPECT_EQ(Mtype(diskettes[row.Diskette].string(), "::/" + row.Path), BytesOf(i)) << row.Path;
    EXPECT_EQ(row.Diskette == 1, held.count(row.Path) == 1) << row.Path;
  }
}

TEST(TransferResumeTest, ByHandAFreshRunKilledOnItsFirstDisketteOffersNothingOfTheSetBefore) {
  Backup b;
  // One image in a drive changed by hand.
  WriteHostFile((b.rig.temp / "loose.img").string(), BlankImage(DisketteFormat::K360, ""));
  b.rig.AddImage('B', b.rig.temp / "loose.img");
  b.target = "B";
  Answers answers;
  answers.target = "B";
  answers.after = {'Q'};
  b.rig.Run(1, DialogueKeys(answers));
  // Afresh over it, killed before its first prompt: the diskette in the
  // drive no longer carries a catalogue, and no longer what the set before
  // held on it.
  b.KillOnDiskette(1);
  ASSERT_TRUE(b.Killed(1, {'n'}, true));
  const std::size_t shown = b.rig.StatusTexts().size();
  b.Again(1, {'Q'});
  const std::vector<std::string> texts = b.rig.StatusTexts();
  for (std::size_t i = shown; i < texts.size(); ++i) EXPECT_FALSE(texts[i].starts_with("Continue the backup")) << texts[i];
}
