// The soak: many runs of the real program, each driven by a random but
// repeatable sequence of keys through the menu commands over host directories
// and disk images. Every run must end when asked to, exit cleanly with nothing
// on stderr (a sanitizer build reports there), leave every image clean for
// fsck.fat, and touch nothing outside its fixture. Storms of 10,000 random
// bytes come during a scan, a search and a copy and at the diskette prompt,
// and the test checks that they met those states. The runs must also get
// deep: a stated share of them reaches "Ok to begin?" and the diskette
// prompt (DepthFloors), or the soak fails.
//
// KORVANE_SOAK_RUNS (default 100), KORVANE_SOAK_SEED (the first seed,
// default 1) and KORVANE_SOAK_JOBS (runs at once, default 12: the runs spend
// most of their time in the program's pauses) tune it; KORVANE_SOAK_TRACE=1
// prints every key with the status line it answered.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "E2eFixture.h"
#include "VtermHarness.h"
#include "console/TerminalConsole.h"
#include "support/TempTree.h"

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

// Longer than any of the program's own pauses in a row (the error trap's
// report, retry question and final pause come to about ten seconds).
constexpr auto Settle = 30s;
constexpr auto Quiet = 30ms;
constexpr auto EndingTime = 120s;
constexpr int MenuCommands = 9;
constexpr int CopyItem = 1, MoveItem = 2, ViewFileItem = 7;

int Setting(const char* name, int fallback) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return fallback;
  return std::max(1, std::atoi(value));
}

// The keys as a terminal sends them, and the words the prompts want.
const std::string Up = "\x1b[A", Down = "\x1b[B", Right = "\x1b[C", Left = "\x1b[D";
// The drives that work come up more often than the write-locked and the empty one.
const std::vector<std::string> Drives = {"a", "a", "b", "b", "c", "c", "c", "d", "e", "g", "A", "C", "D"};
const std::vector<std::string> YesNo = {"y", "y", "n", "Y", "Y", "N"};
const std::vector<std::string> Moves = {Up, Down, Down, Down, "\x1b[H", "\x1b[F", "\x1b[5~", "\x1b[6~", Left, Right};
const std::vector<std::string> Editing = {"\t", "\x1b[Z", "\x7f", "\x08", "\n", "\x1b[2~", "\x1b[3~", "\x1bOP", "\x03"};
// What the fields take, the odd wrong answer included.
const std::vector<std::string> Specs = {"*.*", "*.TXT", "*.txt", "readme.txt", "FILE01.TXT", "*.BAK", "NOPE.XYZ",
                                        "A:\\X\\*.*", "*"};
const std::vector<std::string> Lists = {"list.txt", "LIST.TXT", "nothing.txt", "readme.txt"};
const std::vector<std::string> Exclusions = {"BAK", "3", ".", "*", "TXT", "FILE1"};
const std::vector<std::string> Targets = {"NEW", "sub\\new", "..\\..\\OUT", "DOCS", "\\", "OUT", "a.b.c"};
const std::vector<std::string> Dates = {"12/25/89", "01/01/80", "12/31/79", "02/31/89", "1/2/89", "13/01/90", "12/25/8"};
const std::vector<std::string> Times = {"23:59", "00:00", "24:00", "12:60", "1:00", "07:0"};
const std::vector<std::string> Words = {"*.*", "readme.txt", "12/25/89", "23:59", "..\\", "\\", "docs", "AB:/?,+"};

class KeyChooser {
 public:
  // The first `careful` keys answer each prompt as a user who knows the
  // program would, so that runs also get deep into the commands before
  // chance takes over.
  KeyChooser(std::uint32_t seed, int careful) : random_(seed), careful_(careful) {}

  // The menu item last chosen (1 Copy .. 9 Volume ID), which the careful
  // answers follow. A careful run that starts with Copy or Move aims its
  // first command at the diskette prompt: the big files of A: onto the
  // 360K set of B:, which they fill.
  void Chose(int item) {
    aimed_ = choices_++ == 0 && careful_ > 0 && (item == CopyItem || item == MoveItem);
    command_ = item;
  }
  // An aimed run waits for every prompt: a key sent early would answer the
  // prompt before it again.
  bool Aimed() const { return aimed_ && careful_ > 0; }

  int Below(int n) { return static_cast<int>(random_() % static_cast<std::uint32_t>(n)); }
  bool Chance(int percent) { return Below(100) < percent; }
  const std::string& From(const std::vector<std::string>& keys) { return keys[Below(static_cast<int>(keys.size()))]; }

  std::string Next(const VtermHarness& h) {
    const Prompt prompt(h);
    if (careful_ > 0) {
      --careful_;
      if (auto key = Sound(prompt)) return *key;
    }
    // Most keys fit the prompt on the screen; the rest are anything at all.
    if (Chance(90)) {
      if (auto key = Fitting(prompt)) return *key;
    }
    return Any();
  }

 private:
  // What the screen asks for.
  struct Prompt {
    explicit Prompt(const VtermHarness& h)
        : status(h.Text(23, 16, 59)), drivePrompt(h.Text(9, 22, 11) == "Please sele"),
          drivesAccepted(h.Text(23, 35, 1) != " ") {
      // A flagged line of the picker shows its marks.
      for (int row = 7; row <= 16; ++row) flagged = flagged || h.Text(row, 22, 1) == ">";
    }
    bool Says(const char* text) const { return status.find(text) != std::string::npos; }
    std::string status;
    bool drivePrompt, drivesAccepted, flagged = false;
  };

  std::optional<std::string> Sound(const Prompt& p) {
    if (aimed_) {
      if (auto key = Spanning(p)) return *key;
    }
    if (p.Says("Retry?")) return "n";
    if (p.Says("Use substitution list")) return Chance(30) ? "y" : "n";
    if (p.Says("[y/n]")) return "y";
    if (p.Says("SPACE BAR")) return p.flagged ? "\r" : Chance(50) ? " " : Down;
    if (p.Says("specification") && command_ == ViewFileItem) return From({"readme.txt", "LIST.TXT", "NOTE.TXT"}) + "\r";
    if (p.Says("specification")) return (Chance(60) ? "*.*" : From({"*.TXT", "readme.txt", "FILE01.TXT"})) + "\r";
    if (p.Says("substitution list?")) return "list.txt\r";
    if (p.Says("Exclude")) return "\r";
    if (p.Says("Target directory")) return Chance(60) ? "\r" : "NEW\r";
    if (p.Says("new date")) return "12/25/89\r";
    if (p.Says("new time")) return "23:59\r";
    if (p.Says("Insert diskette")) return " ";
    // The set of 360K images on B: takes the big files of A: only by spanning.
    if (p.Says("Target Drive")) return Chance(50) ? "b" : From({"a", "c", "d"});
    if (p.drivePrompt && !p.drivesAccepted) return From({"a", "a", "b", "c", "d"});
    if (p.drivePrompt) return Chance(60) ? "q" : From({"a", "c", "d"});
    return std::nullopt;
  }

  // The way from Copy or Move to a copy that spans diskettes.
  std::optional<std::string> Spanning(const Prompt& p) {
    if (p.Says("Retry?")) return "n";
    if (p.Says("Use substitution list")) return "n";
    if (p.drivePrompt) return "a";
    if (p.Says("SPACE BAR")) return p.flagged ? "\r" : " ";  // the root, where the bar starts
    if (p.Says("specification")) return "*.*\r";
    if (p.Says("Exclude")) return "\r";
    if (p.Says("Target Drive")) return "b";
    if (p.Says("Target directory")) return "\r";
    if (p.Says("[y/n]")) return "y";
    if (p.Says("Insert diskette")) return Chance(80) ? " " : "q";
    return std::nullopt;
  }

  std::optional<std::string> Fitting(const Prompt& p) {
    if (p.Says("[y/n]") || p.Says("Retry?")) return From(YesNo);
    if (p.Says("SPACE BAR")) {
      if (p.flagged) return Chance(70) ? "\r" : Chance(50) ? Down : " ";
      return Chance(55) ? " " : Chance(70) ? Down : "\r";
    }
    if (p.Says("Valid keys")) return Chance(60) ? From(Moves) : "\x1b";
    if (p.Says("specification")) return From(Specs) + "\r";
    if (p.Says("substitution list?")) return From(Lists) + "\r";
    if (p.Says("Exclude")) return Chance(75) ? "\r" : From(Exclusions) + "\r";
    if (p.Says("Target directory")) return Chance(50) ? "\r" : From(Targets) + "\r";
    if (p.Says("new date")) return From(Dates) + (Chance(90) ? "\r" : "");
    if (p.Says("new time")) return From(Times) + (Chance(90) ? "\r" : "");
    if (p.Says("Target Drive")) return From(Drives);
    if (p.drivePrompt) return Chance(85) ? From(Drives) : "q";
    if (p.Says("Insert diskette")) return Chance(80) ? " " : "q";
    return std::nullopt;
  }

  std::string Any() {
    switch (Below(12)) {
      case 0: case 1: return From(Drives);
      case 2: case 3: return From(YesNo);
      case 4: case 5: return "\r";
      case 6: return "\x1b";
      case 7: return Chance(50) ? " " : std::string(1, static_cast<char>('0' + Below(10)));
      case 8: case 9: return From(Moves);
      case 10: return Chance(50) ? From(Editing) : std::string(1, static_cast<char>('a' + Below(26)));
      default: return From(Words);
    }
  }

  std::mt19937 random_;
  int careful_;
  int command_ = 0;
  int choices_ = 0;
  bool aimed_ = false;
};

// A lone Esc counts once the terminal's Esc wait (ESCDELAY, 100 ms) has
// passed; a key sent sooner would make the two one Alt key.
void SendKeys(VtermHarness& h, const std::string& keys) {
  h.Send(keys);
  if (keys == "\x1b") std::this_thread::sleep_for(150ms);
}

std::string Printable(const std::string& keys) {
  std::string out;
  for (unsigned char c : keys) {
    if (c == 0x1b) out += "<Esc>";
    else if (c == '\r') out += "<Enter>";
    else if (c < 32 || c == 127) out += "<" + std::to_string(c) + ">";
    else out += static_cast<char>(c);
  }
  return out;
}

// What a tree holds: each entry's kind, size, time of change and content.
std::map<std::string, std::string> Snapshot(const TempTree& tree, const std::string& relative) {
  const fs::path root = tree.Path(relative);
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat st {};
    lstat(entry.path().c_str(), &st);
    const std::string name = fs::relative(entry.path(), root).string();
    std::string facts = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                        std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    if (S_ISREG(st.st_mode)) facts += " " + tree.Read(relative + "/" + name);
    entries[name] = facts;
  }
  return entries;
}

std::string TopLevel(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const std::string& name : names) joined += name + " ";
  return joined;
}

// One run's drives, all inside `fixture`, with a sentinel tree beside it that
// links from drive C: point into.
class SoakFixture {
 public:
  SoakFixture() {
    tree_.File("sentinel/secret.txt", "outside the drives\r\n");
    tree_.File("sentinel/inner/deep.txt", "still outside\r\n");

    for (const char* dir : {"fixture/c/SUB/DEEP", "fixture/c/EMPTY", "fixture/b"}) tree_.Directory(dir);
    tree_.File("fixture/c/README.TXT",
               "Korvane soak\r\n\r\n  indented line\r\n\tand a tab\r\n" + std::string(600, 'x') + "\r\n");
    tree_.File("fixture/c/LIST.TXT", "README.TXT\r\nFILE01.TXT\r\nNOPE.XYZ\r\n\r\nAFTER.TXT\r\n");
    for (int n = 1; n <= 12; ++n) {
      tree_.File("fixture/c/DOCS/FILE" + std::string(n < 10 ? "0" : "") + std::to_string(n) + ".TXT",
                 std::string(1000 * n, static_cast<char>('a' + n)));
    }
    tree_.File("fixture/c/SUB/DEEP/X.BAK", "bak");
    tree_.File("fixture/c/SUB/a long host name.text", "alias");
    tree_.File("fixture/c/.hidden", "hidden");
    tree_.File("fixture/c/RO.TXT", "read only");
    tree_.Mode("fixture/c/RO.TXT", 0444);
    tree_.Link(tree_.Path("sentinel"), "fixture/c/OUT");
    tree_.Link(tree_.Path("sentinel/secret.txt"), "fixture/c/OUTFILE.TXT");
    tree_.File("fixture/d/ON_D.TXT", "removable");

    tree_.File("staging/BIG.DAT", std::string(200000, 'b'));
    tree_.File("staging/HUGE.DAT", std::string(250000, 'h'));
    tree_.File("staging/NOTE.TXT", "note\r\n");
    MakeImage(a(), 1440, "SOAK");
    for (const char* name : {"BIG.DAT", "HUGE.DAT", "NOTE.TXT"}) {
      PutIntoImage(a(), tree_.Path("staging/") + name, name);
    }
    for (const char* dir : {"GAMES", "WORK", "WORK/OLD"}) {
      MakeImageDirectory(a(), dir);
      PutIntoImage(a(), tree_.Path("staging/NOTE.TXT"), std::string(dir) + "/NOTE.TXT");
    }
    MakeImage(e(), 360, "");
    PutIntoImage(e(), tree_.Path("staging/NOTE.TXT"), "NOTE.TXT");
    tree_.Remove("staging");

    sentinelBefore_ = Snapshot(tree_, "sentinel");
    lockedBefore_ = tree_.Read("fixture/e.img");
    topBefore_ = TopLevel(fixture());
  }

  fs::path fixture() const { return tree_.Path("fixture"); }
  fs::path a() const { return fixture() / "a.img"; }
  fs::path e() const { return fixture() / "e.img"; }
  std::string ErrorsPath() const { return tree_.Path("stderr.txt"); }
  std::string Errors() const { return tree_.Read("stderr.txt"); }

  std::vector<std::string> Args() const {
    const std::string f = fixture().string();
    return {"NOSOUND",
            "-d", "A:=" + f + "/a.img",
            "-d", "B:=" + f + "/b/disk##.img,format=360K",
            "-d", "C:=" + f + "/c",
            "-d", "D:=" + f + "/d,removable,label=SOAKDISK",
            "-d", "E:=" + f + "/e.img,readonly",
            "-d", "G:=" + f + "/g.img",
            "--printer", f + "/printer.txt"};
  }

  // What the run left wrong, if anything.
  void Check(std::vector<std::string>& faults) const {
    std::vector<fs::path> images{a(), e()};
    for (const auto& entry : fs::directory_iterator(fixture() / "b")) images.push_back(entry.path());
    for (const fs::path& image : images) {
      if (!ImageIsClean(image)) faults.push_back("fsck.fat -n finds faults in " + image.filename().string());
    }
    if (tree_.Read("fixture/e.img") != lockedBefore_) faults.push_back("the write-locked image E: changed");
    if (tree_.Exists("fixture/g.img")) faults.push_back("the empty drive G: got an image file");
    if (Snapshot(tree_, "sentinel") != sentinelBefore_) faults.push_back("the sentinel tree outside the drives changed");
    // Started here, outside every drive, a Copy or Move writes its log here,
    // and one onto diskettes its catalogue beside it; print-outs go here
    // too. Nothing else may come.
    std::string top = TopLevel(fixture());
    for (const std::string made : {"KORVANE.ERR ", "KORVANE.CAT ", "printer.txt "}) {
      const std::size_t at = top.find(made);
      if (at != std::string::npos && topBefore_.find(made) == std::string::npos) top.erase(at, made.size());
    }
    if (top != topBefore_) {
      faults.push_back("the working directory changed: " + top);
    }
  }

 private:
  TempTree tree_;
  std::map<std::string, std::string> sentinelBefore_;
  std::string lockedBefore_;
  std::string topBefore_;
};

// The menu with no command running: its status line and work area blank.
bool AtMenu(const VtermHarness& h) {
  const auto blank = [](const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; };
  return h.Text(16, 8, 12) == " Exit       " && blank(h.Text(23, 16, 59)) && blank(h.Text(7, 21, 54));
}

// Screens worth knowing a run reached, to tell how far the chance keys get.
const std::vector<std::string> Landmarks = {
    "Ok to begin?",     "Insert diskette",  "Errors encountered", "Create one?",   "No files found.",
    "files found.",     "directories found.", "Would you like a print out", "Enter new time", "Invalid",
    "Create Hard Copy", "Continue [y/n]?",  "End of ",           "Volume Id",     "Bytes Free:",
    "Retry? [y/n]",     "Substitution list does not exist.", "Unable to create directory.",
    "Source and Target drive cannot be the same."};

// How deep the runs must get: the share of them, in per cent, that reach each
// state. The floors lie well below what the runs reach, so that only a driver
// or a program that no longer gets there falls short; fewer runs than
// RunsToJudgeDepth (one seed replayed) are too few to judge.
const std::vector<std::pair<std::string, int>> DepthFloors = {{"Ok to begin?", 25}, {"Insert diskette", 15}};
constexpr int RunsToJudgeDepth = 50;

struct RunResult {
  std::uint32_t seed = 0;
  std::vector<bool> reached = std::vector<bool>(Landmarks.size());
  int keys = 0;
  std::vector<std::string> faults;
  std::string keyLog;
  std::string screen;
};

// The bar moved down to a menu item, which is then chosen.
std::string MenuChoice(int item) {
  std::string keys;
  for (int i = 1; i < item; ++i) keys += Down;
  return keys + "\r";
}

// Copy and Move, the way to the deepest states, come first in five runs of
// every twelve, the other commands in one each.
constexpr std::array FirstCommands = {1, 2, 3, 4, 5, 6, 7, 8, 9, CopyItem, MoveItem, CopyItem};
int FirstCommand(std::uint32_t seed) { return FirstCommands[seed % FirstCommands.size()]; }

RunResult SoakRun(std::uint32_t seed) {
  const int command = FirstCommand(seed);
  RunResult result;
  result.seed = seed;
  const bool trace = std::getenv("KORVANE_SOAK_TRACE") != nullptr;
  SoakFixture fixture;
  VtermHarness::Options options;
  options.args = fixture.Args();
  options.workingDirectory = fixture.fixture().string();
  options.stderrPath = fixture.ErrorsPath();
  // Leaks count as faults too; the exit status tells.
  options.environment = {{"ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0"}};
  VtermHarness h(KORVANE_BINARY, options);
  // A third of the runs go by chance alone, a third start with careful keys,
  // a third are careful throughout.
  constexpr int CarefulKeys[] = {0, 15, 1000};
  KeyChooser chooser(seed, CarefulKeys[seed / FirstCommands.size() % 3]);

  const auto fail = [&](const std::string& fault) {
    result.faults.push_back(fault);
    result.screen = h.Dump();
  };
  const auto look = [&] {
    const std::string screen = h.Dump();
    for (std::size_t i = 0; i < Landmarks.size(); ++i) {
      if (screen.find(Landmarks[i]) != std::string::npos) result.reached[i] = true;
    }
  };
  // Waits until the program asks for a key, glancing at the screen meanwhile.
  const auto settle = [&] {
    for (auto end = std::chrono::steady_clock::now() + Settle; std::chrono::steady_clock::now() < end;) {
      const bool idle = h.WaitIdle(Quiet, 250ms);
      look();
      if (idle) return true;
      if (h.WaitExit(0ms)) return false;
    }
    return false;
  };
  const auto press = [&](const std::string& keys) {
    result.keyLog += Printable(keys) + " ";
    if (trace) std::cerr << "seed " << seed << " [" << h.Text(23, 16, 59) << "] " << Printable(keys) + "\n";
    ++result.keys;
    SendKeys(h, keys);
  };

  if (!h.WaitFor([&] { return AtMenu(h); }, Settle)) {
    fail("no main menu");
  } else {
    // The first choice goes to the run's command, the rest is chance.
    chooser.Chose(command);
    press(MenuChoice(command));
    const int length = 10 + chooser.Below(30);
    for (int i = 0; i < length && result.faults.empty(); ++i) {
      // Now and then a key comes before the program asks for it.
      if ((chooser.Aimed() || !chooser.Chance(10)) && !settle()) {
        if (!h.WaitExit(5s)) fail("no wait for a key within 30 s");
        break;
      }
      if (chooser.Chance(2)) {
        // A window too small for a moment: the program asks for room, then redraws.
        result.keyLog += "<resize> ";
        h.Resize(20 + chooser.Below(4), 60 + chooser.Below(19));
        h.WaitQuiet(50ms, 2s);
        h.Resize(25, 80);
        continue;
      }
      if (AtMenu(h) && chooser.Chance(90)) {
        const int item = 1 + chooser.Below(MenuCommands);
        chooser.Chose(item);
        press(MenuChoice(item));
      } else {
        press(chooser.Next(h));
      }
    }

    // Esc at the menu ends the program; elsewhere the keys that leave a
    // prompt take turns.
    const std::vector<std::string> leave = {"\x1b", "n", "q", "\r"};
    const auto end = std::chrono::steady_clock::now() + EndingTime;
    for (int turn = 0; result.faults.empty() && !h.WaitExit(0ms); ++turn) {
      if (std::chrono::steady_clock::now() > end) {
        fail("still running after the ending keys");
      } else if (!settle()) {
        if (!h.WaitExit(5s)) fail("no wait for a key within 30 s while ending");
      } else {
        press(AtMenu(h) ? "\x1b" : leave[turn % leave.size()]);
      }
    }
  }

  const auto status = h.WaitExit(Settle);
  if (!status) {
    if (result.faults.empty()) fail("did not exit");
  } else if (*status != 0) {
    fail("exit status " + std::to_string(*status));
  }
  if (status && h.AltScreen()) fail("terminal left in the alternate screen");
  const std::string errors = fixture.Errors();
  if (!errors.empty()) fail("stderr: " + errors.substr(0, 4000));
  fixture.Check(result.faults);
  return result;
}

// Storms of random bytes while the program works or waits at a prompt of
// its own: during the scan and the search of a large tree, during the copy
// of a large file and at the diskette prompt.
enum class StormState { Scan, Search, Copy, DisketteFull };
struct StormPlan {
  StormState state;
  const char* name;
  int command;                // menu item
  std::string shown;          // the status text of the state
  // Answers on the way there, by status text; the drive prompt gets `drive`.
  std::vector<std::pair<std::string, std::string>> answers;
  char drive;
  // The prompt whose answer starts the work (DrivePrompt: the drive
  // prompt); empty where the state is a prompt itself.
  std::string startsWork;
};

const std::string DrivePrompt = "Please sele";

const std::vector<StormPlan> StormPlans = {
    {StormState::Scan, "scan", 6, "Working ...", {}, 'l', DrivePrompt},
    {StormState::Search, "search", 6, "Locating files on drive L:",
     {{"Enter file specification:", "*.BAK\r"}, {"Create Hard Copy [y/n]?", "n"}}, 'l', "Create Hard Copy [y/n]?"},
    {StormState::Copy, "copy", 1, "Copy in progress.",
     {{"Use substitution list [y/n]?", "n"}, {"Enter file specification:", "*.*\r"}, {"Exclude files with:", "\r"},
      {"Target Drive:", "c"}, {"Target directory (RETURN if Root)", "\r"}, {"Ok to begin? [y/n]", "y"}}, 'm',
     "Ok to begin? [y/n]"},
    {StormState::DisketteFull, "diskette prompt", 1, "Diskette 1 is full. Insert diskette 2",
     {{"Use substitution list [y/n]?", "n"}, {"Use SPACE BAR to flag", " \r"}, {"Enter file specification:", "*.DAT\r"},
      {"Exclude files with:", "\r"}, {"Target Drive:", "b"}, {"Target directory (RETURN if Root)", "\r"},
      {"Calculate number of diskettes for copy? [y/n]", "n"}, {"Ok to begin? [y/n]", "y"}}, 'a', ""},
};

// The process's state letter from /proc (R, S, T, ...), or 0 when gone.
char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  const std::size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? 0 : line[close + 2];
}

struct StormResult {
  bool reached = false;   // the storm came while the program was in the state
  bool absorbed = false;  // and what came while the work was held was read
  std::vector<std::string> faults;
  std::string screen;
};

// L: a tree of 49 directories with many files each, M: one large sparse file.
void MakeLargeDrives(TempTree& large) {
  for (int d = 0; d < 49; ++d) {
    const std::string dir = "l/D" + std::string(d < 10 ? "0" : "") + std::to_string(d) + "/";
    for (int f = 0; f < 4000; ++f) large.File(dir + "F" + std::to_string(f) + ".TXT");
    if (d % 10 == 9) large.File(dir + "X.BAK", "bak");
  }
  large.Directory("m");
  {
    std::ofstream sparse(large.Path("m/BIG.DAT"), std::ios::binary);
  }
  fs::resize_file(large.Path("m/BIG.DAT"), std::uintmax_t{1} << 30);
}

StormResult StormRun(const StormPlan& plan, std::uint32_t seed, const TempTree& large) {
  StormResult result;
  SoakFixture fixture;
  VtermHarness::Options options;
  options.args = fixture.Args();
  for (const char* drive : {"L:=", "M:="}) {
    options.args.push_back("-d");
    options.args.push_back(drive + large.Path(std::string(1, static_cast<char>(std::tolower(drive[0])))));
  }
  options.workingDirectory = fixture.fixture().string();
  options.stderrPath = fixture.ErrorsPath();
  options.environment = {{"ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0"}};
  VtermHarness h(KORVANE_BINARY, options);
  const auto fail = [&](const std::string& fault) {
    result.faults.push_back(fault);
    result.screen = h.Dump();
  };
  const auto status = [&] { return h.Text(23, 16, 59); };
  const auto inState = [&] { return status().rfind(plan.shown, 0) == 0; };

  if (!h.WaitFor([&] { return AtMenu(h); }, Settle)) {
    fail("no main menu");
    return result;
  }
  h.Send(MenuChoice(plan.command));
  // Answers every prompt on the way until the state shows. The work is held
  // (SIGSTOP) as soon as it has taken the answer that starts it, so that the
  // storm's first part comes while it works however quick the machine is.
  bool leftMenu = false, held = false;
  const auto answer = [&](const std::string& prompt, const std::string& keys) {
    h.Send(keys);
    if (prompt != plan.startsWork) return;
    if (!h.WaitFor([&] { return h.InputPending() == 0; }, Settle)) return;
    kill(h.Pid(), SIGSTOP);
    held = h.WaitFor([&] { return ProcessState(h.Pid()) == 'T'; }, Settle);
  };
  for (auto end = std::chrono::steady_clock::now() + Settle; !held && !inState();) {
    leftMenu = leftMenu || !AtMenu(h);
    if (std::chrono::steady_clock::now() > end ||
        (leftMenu && AtMenu(h) && h.WaitingForKey() && h.InputPending() == 0)) {
      break;
    }
    h.WaitFor([&] { return inState() || h.WaitingForKey(); }, 250ms);
    if (inState() || !h.WaitingForKey() || h.InputPending() != 0) continue;
    if (h.Text(9, 22, 11) == DrivePrompt) {
      answer(DrivePrompt, std::string(1, plan.drive));
      if (!held) h.WaitFor([&] { return h.Text(9, 22, 11) != DrivePrompt || inState(); }, 5s);
      continue;
    }
    for (const auto& [text, keys] : plan.answers) {
      if (status().rfind(text, 0) == 0) {
        answer(text, keys);
        if (!held) h.WaitFor([&] { return status().rfind(text, 0) != 0 || inState(); }, 5s);
        break;
      }
    }
  }
  result.reached = held || (plan.startsWork.empty() && inState());
  if (result.reached) {
    std::mt19937 random(seed);
    std::string storm(10000, '\0');
    for (char& c : storm) c = static_cast<char>(random() & 0xFF);
    // As fast as the terminal takes it in (its buffer holds 4 KiB); the
    // first part while the work is held, long enough that its next check
    // point looks at the keys.
    constexpr std::size_t Part = 2048;
    for (std::size_t at = 0; at < storm.size(); at += Part) {
      h.WaitFor([&] { return h.InputPending() <= 2048; }, 5s);
      h.Send(std::string_view(storm).substr(at, Part));
      if (held) {
        std::this_thread::sleep_for(TerminalConsole::PresentInterval + 10ms);
        kill(h.Pid(), SIGCONT);
        held = false;
        // The work's next check point takes in all of it.
        result.absorbed = h.WaitFor([&] { return h.InputPending() == 0; }, Settle);
      }
    }
    h.WaitFor([&] { return h.InputPending() == 0; }, Settle);
    // A prompt takes its answer from the storm and goes on.
    if (plan.state == StormState::DisketteFull) result.absorbed = true;
  }
  if (held) kill(h.Pid(), SIGCONT);

  // Then out again, as the soak's runs end.
  const std::vector<std::string> leave = {"\x1b", "n", "q", "\r"};
  const auto end = std::chrono::steady_clock::now() + EndingTime;
  for (int turn = 0; result.faults.empty() && !h.WaitExit(0ms); ++turn) {
    if (std::chrono::steady_clock::now() > end) {
      fail("still running after the ending keys");
    } else if (!h.WaitIdle(Quiet, Settle)) {
      if (!h.WaitExit(5s)) fail("no wait for a key within 30 s after the storm");
    } else {
      const std::string key = AtMenu(h) ? "\x1b" : leave[static_cast<std::size_t>(turn) % leave.size()];
      if (std::getenv("KORVANE_SOAK_TRACE") != nullptr) std::cerr << plan.name << " [" << status() << "] " << Printable(key) << "\n";
      SendKeys(h, key);
    }
  }
  const auto exitStatus = h.WaitExit(Settle);
  if (!exitStatus) {
    if (result.faults.empty()) fail("did not exit");
  } else if (*exitStatus != 0) {
    fail("exit status " + std::to_string(*exitStatus));
  }
  const std::string errors = fixture.Errors();
  if (!errors.empty()) fail("stderr: " + errors.substr(0, 4000));
  fixture.Check(result.faults);
  return result;
}

TEST(SoakTest, KeyStormsDuringLongWorkAndAtTheDiskettePrompt) {
  const int rounds = std::max(1, Setting("KORVANE_SOAK_RUNS", 100) / 25);
  const auto firstSeed = static_cast<std::uint32_t>(Setting("KORVANE_SOAK_SEED", 1));
  TempTree large;
  MakeLargeDrives(large);
  // One run at a time: the states of long work must last while the storm comes.
  std::vector<std::pair<const StormPlan*, StormResult>> results;
  for (int round = 0; round < rounds; ++round) {
    for (const StormPlan& plan : StormPlans) {
      results.emplace_back(&plan, StormRun(plan, firstSeed + static_cast<std::uint32_t>(round), large));
    }
  }
  std::map<std::string, int> reached, absorbed;
  for (const auto& [plan, result] : results) {
    if (result.reached) ++reached[plan->name];
    if (result.absorbed) ++absorbed[plan->name];
    for (const std::string& fault : result.faults) ADD_FAILURE() << plan->name << ": " << fault << "\n" << result.screen;
  }
  std::cout << "[ soak     ] key storms, " << rounds << " per state; taken in while at work:";
  for (const StormPlan& plan : StormPlans) {
    std::cout << " " << plan.name << " " << absorbed[plan.name] << " (reached " << reached[plan.name] << ");";
    // The storm must have met the state at least once, or the test proves nothing.
    EXPECT_GE(absorbed[plan.name], 1) << plan.name;
  }
  std::cout << "\n";
}

TEST(SoakTest, RandomKeysThroughEveryCommandLeaveTheDrivesSound) {
  const int runs = Setting("KORVANE_SOAK_RUNS", 100);
  const auto firstSeed = static_cast<std::uint32_t>(Setting("KORVANE_SOAK_SEED", 1));
  const int jobs = std::min(Setting("KORVANE_SOAK_JOBS", 12), runs);

  std::atomic<int> next{0};
  std::mutex lock;
  std::vector<RunResult> results;
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (int j = 0; j < jobs; ++j) {
    workers.emplace_back([&] {
      for (int run = next++; run < runs; run = next++) {
        RunResult result = SoakRun(firstSeed + static_cast<std::uint32_t>(run));
        std::lock_guard<std::mutex> hold(lock);
        results.push_back(std::move(result));
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);

  int keys = 0, failed = 0;
  std::vector<int> reached(Landmarks.size());
  std::sort(results.begin(), results.end(), [](const auto& x, const auto& y) { return x.seed < y.seed; });
  for (const RunResult& result : results) {
    keys += result.keys;
    for (std::size_t i = 0; i < Landmarks.size(); ++i) reached[i] += result.reached[i];
    if (result.faults.empty()) continue;
    ++failed;
    std::string faults;
    for (const std::string& fault : result.faults) faults += "  " + fault + "\n";
    ADD_FAILURE() << "seed " << result.seed << " (KORVANE_SOAK_SEED=" << result.seed << " KORVANE_SOAK_RUNS=1; first "
                  << "command " << FirstCommand(result.seed) << "):\n"
                  << faults << "keys: " << result.keyLog << "\nscreen:\n"
                  << result.screen;
  }
  EXPECT_EQ(static_cast<int>(results.size()), runs);
  std::cout << "[ soak     ] " << runs << " runs, " << keys << " key presses, " << failed << " failed, " << seconds.count()
            << " s with " << jobs << " at once\n[ soak     ] runs that reached:";
  for (std::size_t i = 0; i < Landmarks.size(); ++i) std::cout << " \"" << Landmarks[i] << "\" " << reached[i] << ";";
  std::cout << "\n";
  if (runs < RunsToJudgeDepth) return;
  for (const auto& [landmark, percent] : DepthFloors) {
    const auto at = std::find(Landmarks.begin(), Landmarks.end(), landmark) - Landmarks.begin();
    EXPECT_GE(reached[static_cast<std::size_t>(at)] * 100, percent * runs)
        << "only " << reached[static_cast<std::size_t>(at)] << " of " << runs << " runs reached \"" << landmark
        << "\"; at least " << percent << " per cent must";
  }
}

}  // namespace
