// The real program in a pseudo-terminal ended by termination signals at the
// diskette prompt, during a copy, a scan and a print-out, and print-outs to
// commands that never read or never end.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "E2eFixture.h"
#include "VtermHarness.h"
#include "support/Processes.h"
#include "support/TempTree.h"

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto Patience = 20s;  // sanitizer builds start slowly; the trap pauses seconds
const std::string Down = "\x1b[B";

bool Blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

std::string Pattern(std::size_t size, char seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 7 % 251);
  return bytes;
}


class SignalE2ETest : public ::testing::Test {
 protected:
  void SetUp() override { tree_.Directory("h"); }

  fs::path dir() const { return tree_.Root(); }

  // H: holds the working directory (the home drive, with the error log).
  std::unique_ptr<VtermHarness> Start(const std::vector<std::string>& drives, const std::string& printer = "") {
    VtermHarness::Options options;
    options.workingDirectory = (dir() / "h").string();
    options.args = {"NOSOUND", "-d", "H:=" + (dir() / "h").string()};
    for (const std::string& drive : drives) options.args.insert(options.args.end(), {"-d", drive});
    if (!printer.empty()) options.args.insert(options.args.end(), {"--printer", printer});
    auto h = std::make_unique<VtermHarness>(KORVANE_BINARY, options);
    EXPECT_TRUE(h->WaitFor([&] { return AtMenu(*h); }, Patience)) << h->Dump();
    return h;
  }

  static bool AtMenu(const VtermHarness& h) {
    return h.Text(7, 8, 12) == " Copy       " && h.Background(7, 9) == 5 && Blank(h.Text(23, 16, 59)) &&
           Blank(h.Text(7, 21, 54));
  }

  static std::string Status(const VtermHarness& h) { return h.Text(23, 16, 59); }

  // Waits for the status line to start with each text in turn, sending its keys.
  static ::testing::AssertionResult Dialogue(VtermHarness& h,
                                             const std::vector<std::pair<std::string, std::string>>& steps) {
    for (const auto& [text, keys] : steps) {
      if (!h.WaitFor([&] { return Status(h).starts_with(text); }, Patience)) {
        return ::testing::AssertionFailure() << "never showed \"" << text << "\"\n" << h.Dump();
      }
      h.Send(keys);
    }
    return ::testing::AssertionSuccess();
  }

  static bool ShowsDrivePrompt(const VtermHarness& h) {
    return h.Text(9, 22, 37) == "Please select drive letter or [Q]uit>";
  }

  // Sends the signal and waits for the end; gives the status and the time
  // the end took (shown, not asserted: sanitizer builds are slow).
  static std::optional<int> Stop(VtermHarness& h, int signal, const std::string& moment) {
    const auto sent = Clock::now();
    kill(h.Pid(), signal);
    const std::optional<int> status = h.WaitExit(Patience);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
    std::printf("signal %d %s: ended after %.0f ms\n", signal, moment.c_str(), ms);
    return status;
  }

  static void ExpectRestored(const VtermHarness& h) {
    EXPECT_FALSE(h.AltScreen()) << "still in the alternate screen";
    EXPECT_TRUE(h.CursorVisible()) << "cursor left hidden";
  }

  // The printer command korvane runs: its child leading a group of its own.
  static pid_t PrinterGroup(const VtermHarness& h) {
    for (const ProcessInfo& child : ChildrenOf(h.Pid())) {
      if (child.group == child.pid && child.state != 'Z') return child.pid;
    }
    return -1;
  }

  // Copy of C:\*.* onto the target drive letter (a fixed disk when no
  // estimate is asked for), up to the start of the transfer.
  static ::testing::AssertionResult StartCopy(VtermHarness& h, const std::string& target, bool diskette) {
    h.Send("\r");
    if (!Dialogue(h, {{"Use substitution list [y/n]?", "n"}})) return ::testing::AssertionFailure() << h.Dump();
    if (!h.WaitFor([&] { return ShowsDrivePrompt(h); }, Patience)) return ::testing::AssertionFailure() << h.Dump();
    h.Send("c");
    std::vector<std::pair<std::string, std::string>> steps{{"Enter file specification:", "*.*\r"},
                                                           {"Exclude files with:", "\r"},
                                                           {"Target Drive:", target},
                                                           {"Target directory (RETURN if Root)", "\r"}};
    if (diskette) steps.push_back({"Calculate number of diskettes for copy? [y/n]", "n"});
    steps.push_back({"Ok to begin? [y/n]", "y"});
    return Dialogue(h, steps);
  }

  // Dir List of C:\DOCS\ (twelve files, so the print-out is offered) up to
  // the answer Y to the print-out question.
  static ::testing::AssertionResult StartPrintOut(VtermHarness& h) {
    h.Send(Down + Down + "\r");
    if (!h.WaitFor([&] { return ShowsDrivePrompt(h); }, Patience)) return ::testing::AssertionFailure() << h.Dump();
    h.Send("c");
    return Dialogue(h, {{"Use SPACE BAR to flag a single directory.", Down + " \r"},
                        {"Valid keys: Home/PgUp/PgDn/End/Up,Dn Arrow/Esc", "\x1b"},
                        {"Would you like a print out [y/n] ?", "y"}});
  }

  // The log holds its header and one line (a regular expression).
  ::testing::AssertionResult LogIsHeaderAnd(const std::string& line) const {
    const std::string log = tree_.Read("h/KORVANE.ERR");
    if (std::regex_match(log, std::regex(R"(\d\d-\d\d-\d{4}    \d\d:\d\d:\d\d\r\n)" + line + "\r\n")))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the log is " << Quoted(log);
  }

  void PutDocs() {
    for (int n = 1; n <= 12; ++n) tree_.File("c/DOCS/FILE" + std::to_string(10 + n) + ".TXT", "text");
  }

  TempTree tree_;
};

}  // namespace

// Diskette 1 takes BIG.DAT; SMALL.DAT fails on the directory of its name
// there (a line in the log); MID.DAT waits for diskette 2.
TEST_F(SignalE2ETest, EverySignalAtTheDiskettePromptKeepsTheLogAndEndsWithItsStatus) {
  tree_.File("c/BIG.DAT", Pattern(300000, 'b'));
  tree_.File("c/MID.DAT", Pattern(200000, 'm'));
  tree_.File("c/SMALL.DAT", Pattern(40000, 's'));
  tree_.Directory("a");
  const fs::path first = dir() / "a" / "disk01.img";
  for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    SCOPED_TRACE("signal " + std::to_string(signal));
    fs::remove(dir() / "h" / "KORVANE.ERR");
    fs::remove(first);
    MakeImage(first, 360, "");
    MakeImageDirectory(first, "SMALL.DAT");
    auto h = Start({"C:=" + tree_.Path("c"), "A:=" + (dir() / "a" / "disk##.img").string() + ",format=360K"});
    ASSERT_TRUE(StartCopy(*h, "a", true));
    ASSERT_TRUE(Dialogue(*h, {{"Diskette 1 is full. Insert diskette 2  or [Q]uit.", ""}}));
    h->WaitQuiet(100ms, Patience);

    EXPECT_EQ(Stop(*h, signal, "at the diskette prompt"), 128 + signal);
    ExpectRestored(*h);
    EXPECT_TRUE(LogIsHeaderAnd(R"(Error copying C:\\SMALL\.DAT {5}Target name is a directory)"));
    EXPECT_TRUE(ImageIsClean(first));
    std::string copy;
    EXPECT_TRUE(ReadFromImage(first, "BIG.DAT", copy));
    EXPECT_TRUE(copy == tree_.Read("c/BIG.DAT")) << "BIG.DAT differs";
    EXPECT_FALSE(fs::exists(dir() / "a" / "disk02.img"));
  }
}

TEST_F(SignalE2ETest, SigintDuringTheCopyOfABigFileLeavesNoPartOfItUnderItsName) {
  tree_.File("c/BIG.DAT");
  AllocatedFile(tree_.Path("c/BIG.DAT"), 700ull << 20);
  const fs::path image = dir() / "fixed.img";
  // A 1 GiB FAT16 fixed disk, all holes but its tables.
  ASSERT_TRUE(Succeeds("mkfs.fat -F 16 -C " + Quoted(image) + " 1048576"));
  tree_.Directory("t");
  const struct {
    const char* kind;
    std::string mapping;
  } targets[] = {{"an image", "T:=" + image.string()}, {"a host folder", "T:=" + tree_.Path("t")}};
  for (const auto& target : targets) {
    SCOPED_TRACE(target.kind);
    auto h = Start({"C:=" + tree_.Path("c"), target.mapping});
    ASSERT_TRUE(StartCopy(*h, "t", false));
    ASSERT_TRUE(Dialogue(*h, {{"Copy in progress.  File 1 of 1", ""}}));
    // Well into the copy: the figure of how far it has got shows.
    ASSERT_TRUE(h->WaitFor([&] { return h->Text(23, 71, 4).ends_with('%'); }, Patience)) << h->Dump();
    ASSERT_TRUE(Status(*h).starts_with("Copy in progress.  File 1 of 1")) << h->Dump();

    EXPECT_EQ(Stop(*h, SIGINT, std::string("copying onto ") + target.kind), 128 + SIGINT);
    ExpectRestored(*h);
    if (target.mapping.ends_with(".img")) {
      std::string listing;
      EXPECT_FALSE(Succeeds("mdir -b -i " + Quoted(image) + " ::BIG.DAT", listing)) << listing;
      EXPECT_TRUE(ImageIsClean(image));
    } else {
      EXPECT_TRUE(fs::is_empty(tree_.Path("t"))) << "something of the copy is left";
    }
    // The log was closed whole: its header only.
    EXPECT_EQ(tree_.Read("h/KORVANE.ERR").size(), 24u);
  }
}

TEST_F(SignalE2ETest, SigintDuringALargeCopyOntoAHostFolderEndsWithTheLogsLinesInIt) {
  // BIG1.DAT (the largest, first) fails on a read-only file of its name;
  // the signal comes during the copy of BIG2.DAT, with its data on the way
  // to the disk. The log is closed without a wait for it.
  tree_.File("c/BIG1.DAT");
  AllocatedFile(tree_.Path("c/BIG1.DAT"), 800ull << 20);
  tree_.File("c/BIG2.DAT");
  AllocatedFile(tree_.Path("c/BIG2.DAT"), 700ull << 20);
  tree_.File("t/BIG1.DAT", "kept");
  fs::permissions(tree_.Path("t/BIG1.DAT"), fs::perms(0444));
  auto h = Start({"C:=" + tree_.Path("c"), "T:=" + tree_.Path("t")});
  ASSERT_TRUE(StartCopy(*h, "t", false));
  ASSERT_TRUE(Dialogue(*h, {{"Copy in progress.  File 2 of 2", ""}}));
  ASSERT_TRUE(h->WaitFor([&] { return h->Text(23, 71, 4).ends_with('%'); }, Patience)) << h->Dump();
  ASSERT_TRUE(Status(*h).starts_with("Copy in progress.  File 2 of 2")) << h->Dump();

  EXPECT_EQ(Stop(*h, SIGINT, "copying onto a host folder after a logged failure"), 128 + SIGINT);
  ExpectRestored(*h);
  EXPECT_TRUE(LogIsHeaderAnd(R"(Error copying C:\\BIG1\.DAT {6}Target file is read-only)"));
  std::vector<std::string> left;
  for (const fs::directory_entry& entry : fs::directory_iterator(tree_.Path("t"))) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"BIG1.DAT"});
  EXPECT_EQ(tree_.Read("t/BIG1.DAT"), "kept");
}

TEST_F(SignalE2ETest, SighupDuringTheScanOfALargeTreeEndsTheProgram) {
  // 49 directories (the scan takes 50 with the root) of many files each.
  for (int d = 0; d < 49; ++d) {
    const std::string directory = "c/DIR" + std::to_string(d);
    tree_.Directory(directory);
    for (int f = 0; f < 600; ++f) std::ofstream(tree_.Path(directory + "/F" + std::to_string(f) + ".DAT")).close();
  }
  auto h = Start({"C:=" + tree_.Path("c")});
  h->Send(Down + Down + Down + "\r");
  ASSERT_TRUE(h->WaitFor([&] { return ShowsDrivePrompt(*h); }, Patience)) << h->Dump();
  ASSERT_TRUE(h->WaitIdle(50ms, Patience));
  h->Send("c");
  // The key taken and the program at work: the scan shows nothing until it
  // ends with the list of directories.
  ASSERT_TRUE(h->WaitFor([&] { return h->InputPending() == 0 && !h->WaitingForKey(); }, Patience));
  ASSERT_EQ(h->Text(21, 16, 59).find("directories found"), std::string::npos) << "the scan was over";
  EXPECT_EQ(Stop(*h, SIGHUP, "during the scan"), 128 + SIGHUP);
  ExpectRestored(*h);
}

TEST_F(SignalE2ETest, SigquitWhileThePrintOutWaitsForItsCommandEndsItAndTheCommand) {
  PutDocs();
  auto h = Start({"C:=" + tree_.Path("c")}, "|cat >/dev/null; sleep 60");
  ASSERT_TRUE(StartPrintOut(*h));
  pid_t group = -1;
  ASSERT_TRUE(h->WaitFor([&] { return (group = PrinterGroup(*h)) > 0; }, Patience));
  h->WaitQuiet(300ms, Patience);
  EXPECT_EQ(Stop(*h, SIGQUIT, "during a print-out"), 128 + SIGQUIT);
  ExpectRestored(*h);
  EXPECT_EQ(LiveMembers(group), 0) << "the printer command is left running";
}

TEST_F(SignalE2ETest, APrinterCommandThatNeverReadsOrNeverEndsIsADeviceTimeout) {
  PutDocs();
  for (const char* command : {"|sleep 60", "|cat >/dev/null; sleep 60"}) {
    SCOPED_TRACE(command);
    auto h = Start({"C:=" + tree_.Path("c")}, command);
    ASSERT_TRUE(StartPrintOut(*h));
    pid_t group = -1;
    ASSERT_TRUE(h->WaitFor([&] { return (group = PrinterGroup(*h)) > 0; }, Patience));
    const auto asked = Clock::now();
    ASSERT_TRUE(Dialogue(*h, {{"Error in execution.  Error code is  24 ", ""}}));
    std::printf("%s: the trap after %.1f s\n", command,
                std::chrono::duration<double>(Clock::now() - asked).count());
    ASSERT_TRUE(Dialogue(*h, {{"Device Timeout.", ""}}));
    // Held at the message: the command is gone already, not at its end.
    kill(h->Pid(), SIGSTOP);
    EXPECT_TRUE(h->WaitFor([&] { return LiveMembers(group) == 0; }, Patience)) << "the printer command runs on";
    kill(h->Pid(), SIGCONT);
    // No retry for a time-out; the menu follows the trap's pause.
    bool retryAsked = false;
    EXPECT_TRUE(h->WaitFor(
        [&] {
          retryAsked = retryAsked || h->Text(23, 45, 12) == "Retry? [y/n]";
          return AtMenu(*h);
        },
        Patience))
        << h->Dump();
    EXPECT_FALSE(retryAsked);
    EXPECT_EQ(LiveMembers(group), 0) << "the printer command is left running";
    h->Send("\x1b");
    EXPECT_EQ(h->WaitExit(Patience), 0);
    ExpectRestored(*h);
  }
}
