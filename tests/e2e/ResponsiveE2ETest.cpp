// The real program at long work in a pseudo-terminal: what it writes while it
// scans, searches and copies reaches the terminal meanwhile; keys typed
// meanwhile wait in a buffer of 15; a key's bytes split over a slow link are
// one key within ESCDELAY; terminals without colours or without cursor
// addressing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "E2eFixture.h"
#include "VtermHarness.h"
#include "support/TempTree.h"

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

constexpr auto Patience = 30s;  // sanitizer builds start and walk slowly
const std::string Down = "\x1b[B";
// Many directories, so that a walk and a search take a while although each
// directory is quick to read.
constexpr int Directories = 20000;
constexpr int FilesPerDirectory = 2;
const std::vector<int> WithBackups = {10, 20, 30, 40, 48};

std::string DirectoryName(int d) {
  char name[8];
  std::snprintf(name, sizeof name, "D%02d", d);
  return name;
}

bool Blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

class ResponsiveE2ETest : public ::testing::Test {
 protected:
  fs::path dir() const { return tree_.Root(); }

  // C: holds the large tree.
  void MakeLargeTree() {
    for (int d = 0; d < Directories; ++d) {
      const std::string directory = "c/" + DirectoryName(d) + "/";
      for (int f = 0; f < FilesPerDirectory; ++f) {
        char name[16];
        std::snprintf(name, sizeof name, "F%04d.TXT", f);
        tree_.File(directory + name);
      }
    }
    for (int d : WithBackups) tree_.File("c/" + DirectoryName(d) + "/X.BAK", "backup");
  }

  std::unique_ptr<VtermHarness> Start(const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    tree_.Directory("h");
    tree_.Directory("c");
    VtermHarness::Options options;
    options.workingDirectory = (dir() / "h").string();
    options.args = {"NOSOUND", "-d", "H:=" + (dir() / "h").string(), "-d", "C:=" + (dir() / "c").string()};
    options.environment = environment;
    options.stderrPath = tree_.Path("stderr.txt");
    return std::make_unique<VtermHarness>(KORVANE_BINARY, options);
  }

  static bool AtMenu(const VtermHarness& h) {
    return h.Text(16, 8, 12) == " Exit       " && Blank(h.Text(23, 16, 59)) && Blank(h.Text(7, 21, 54));
  }

  static std::string Status(const VtermHarness& h) { return h.Text(23, 16, 59); }
  static bool StatusBegins(const VtermHarness& h, const std::string& text) { return Status(h).rfind(text, 0) == 0; }

  // Esc at the main menu ends the program cleanly, with nothing on stderr.
  void Finish(VtermHarness& h) {
    ASSERT_TRUE(h.WaitFor([&] { return AtMenu(h); }, Patience)) << h.Dump();
    h.Send("\x1b");
    EXPECT_EQ(h.WaitExit(Patience), 0);
    EXPECT_EQ(tree_.Read("stderr.txt"), "");
  }

  TempTree tree_;
};

// Sends a burst of bytes as fast as the terminal takes them, taking in the
// program's output meanwhile so that neither side blocks.
void SendBurst(VtermHarness& h, const std::string& bytes) {
  constexpr std::size_t Chunk = 512;
  for (std::size_t at = 0; at < bytes.size(); at += Chunk) {
    h.WaitFor([&] { return h.InputPending() < 2048; }, 5s);
    h.Send(std::string_view(bytes).substr(at, Chunk));
  }
}

TEST_F(ResponsiveE2ETest, ScanAndSearchShowTheirTextsWhileTheyRun) {
  MakeLargeTree();
  auto h = Start();
  ASSERT_TRUE(h->WaitFor([&] { return AtMenu(*h); }, Patience)) << h->Dump();
  h->Send(Down + Down + Down + Down + Down + "\r");  // Locate
  ASSERT_TRUE(h->WaitFor([&] { return h->Text(9, 22, 37) == "Please select drive letter or [Q]uit>"; }, Patience))
      << h->Dump();
  h->Send("c");
  // Seen while the program is at work, not waiting for a key.
  const auto atWork = [&](const std::function<bool()>& shows) {
    return h->WaitFor([&] { return shows() && !h->WaitingForKey(); }, Patience);
  };
  EXPECT_TRUE(atWork([&] { return StatusBegins(*h, "Working ..."); })) << h->Dump();
  ASSERT_TRUE(h->WaitFor([&] { return StatusBegins(*h, "Enter file specification:"); }, Patience)) << h->Dump();
  h->Send("*.BAK\r");
  ASSERT_TRUE(h->WaitFor([&] { return StatusBegins(*h, "Create Hard Copy [y/n]?"); }, Patience)) << h->Dump();
  h->Send("n");
  EXPECT_TRUE(atWork([&] { return StatusBegins(*h, "Working ..."); })) << h->Dump();
  // The running count at column 45 while later directories are searched.
  const auto counting = [&] {
    const std::string count = h->Text(23, 45, 3);
    return StatusBegins(*h, "Locating files on drive C:") && count[0] == ' ' && count[1] >= '1' && count[1] <= '4' &&
           h->Foreground(23, 46) == 14 && h->Background(23, 46) == 4;
  };
  EXPECT_TRUE(atWork(counting)) << h->Dump();
  // The list's frame may reach the terminal in more than one read.
  ASSERT_TRUE(h->WaitFor([&] { return h->Text(6, 22, 13) == "C:\\D10\\X.BAK "; }, Patience)) << h->Dump();
  EXPECT_TRUE(h->WaitFor([&] { return h->Text(10, 22, 13) == "C:\\D48\\X.BAK "; }, Patience)) << h->Dump();
  ASSERT_TRUE(h->WaitIdle(100ms, Patience)) << h->Dump();
  h->Send(" ");
  Finish(*h);
}

TEST_F(ResponsiveE2ETest, KeysTypedDuringAScanWaitInABufferOfFifteen) {
  MakeLargeTree();
  auto h = Start();
  ASSERT_TRUE(h->WaitFor([&] { return AtMenu(*h); }, Patience)) << h->Dump();
  h->Send(Down + Down + Down + Down + Down + "\r");
  ASSERT_TRUE(h->WaitFor([&] { return h->Text(9, 22, 37) == "Please select drive letter or [Q]uit>"; }, Patience))
      << h->Dump();
  h->Send("c");
  ASSERT_TRUE(h->WaitFor([&] { return StatusBegins(*h, "Working ..."); }, Patience)) << h->Dump();
  const int bellsBefore = h->Bells();
  const auto start = std::chrono::steady_clock::now();
  // Fifteen keys the buffer keeps (twelve fill the field, three Home keys
  // move in it without a beep), then a storm of answers it must lose.
  const std::string home = "\x1b[H";
  SendBurst(*h, std::string(12, 'z') + home + home + home + std::string(9979, 'y'));
  // The program took in every byte while it still scanned.
  ASSERT_TRUE(h->WaitFor([&] { return h->InputPending() == 0; }, Patience));
  EXPECT_TRUE(StatusBegins(*h, "Working ...")) << "the scan ended before the storm did:\n" << h->Dump();
  ASSERT_TRUE(h->WaitFor([&] { return StatusBegins(*h, "Enter file specification:"); }, Patience)) << h->Dump();
  ASSERT_TRUE(h->WaitIdle(100ms, Patience)) << h->Dump();
  // Counted once the screen has settled, so that every bell has arrived.
  const int stormBells = h->Bells() - bellsBefore;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The field took the buffered keys, and not one of the lost ones.
  const std::string status = Status(*h);
  EXPECT_NE(status.find(std::string(12, 'z')), std::string::npos) << h->Dump();
  EXPECT_EQ(status.find_first_of("yY"), std::string::npos) << h->Dump();
  // The lost keys rang the bell, at most once a second.
  EXPECT_GE(stormBells, 1);
  EXPECT_LE(stormBells, static_cast<int>(seconds) + 1);
  h->Send("\r");
  ASSERT_TRUE(h->WaitFor([&] { return StatusBegins(*h, "Create Hard Copy [y/n]?"); }, Patience)) << h->Dump();
  h->Send("n");
  ASSERT_TRUE(h->WaitFor([&] { return StatusBegins(*h, "Any key to continue ..."); }, Patience)) << h->Dump();
  h->Send(" ");
  Finish(*h);
}

TEST_F(ResponsiveE2ETest, CopyOfALargeFileShowsItsProgressLineWhileItRuns) {
  tree_.Directory("c");
  constexpr std::uintmax_t Size = 512ull << 20;
  AllocatedFile(tree_.Path("c/BIG.DAT"), Size);
  auto h = Start();
  ASSERT_EQ(AnswerCopyDialogue(*h, 'c', 'h', Patience), "");
  ASSERT_TRUE(h->WaitFor([&] { return StatusBegins(*h, "Ok to begin? [y/n]"); }, Patience)) << h->Dump();
  h->Send("y");
  EXPECT_TRUE(h->WaitFor([&] {
    return StatusBegins(*h, "Copy in progress.  File 1 of 1") && h->Text(19, 16, 11) == "H:\\BIG.DAT " &&
           !h->WaitingForKey();
  }, Patience)) << h->Dump();
  ASSERT_TRUE(BackAtTheMenu(*h, 120s)) << h->Dump();
  Finish(*h);
  EXPECT_EQ(fs::file_size(tree_.Path("h/BIG.DAT")), Size);
}

TEST_F(ResponsiveE2ETest, ArrowSplitWithinEscdelayIsOneKey) {
  const struct {
    const char* escdelay;  // nullptr: not set
    std::chrono::milliseconds gap;
    bool oneKey;
  } cases[] = {{nullptr, 50ms, true}, {"400", 250ms, true}, {"20", 250ms, false}};
  for (const auto& c : cases) {
    const std::string name = c.escdelay ? c.escdelay : "(unset)";
    std::vector<std::pair<std::string, std::string>> environment;
    if (c.escdelay) environment.emplace_back("ESCDELAY", c.escdelay);
    auto h = Start(environment);
    ASSERT_TRUE(h->WaitFor([&] { return AtMenu(*h) && h->Background(7, 9) == 5; }, Patience)) << h->Dump();
    ASSERT_TRUE(h->WaitIdle(50ms, Patience));
    h->Send("\x1b");
    std::this_thread::sleep_for(c.gap);
    h->Send("[B");
    if (c.oneKey) {
      // Down moved the bar to Move; the program runs on.
      EXPECT_TRUE(h->WaitFor([&] { return h->Background(8, 9) == 5; }, Patience)) << name << "\n" << h->Dump();
      EXPECT_FALSE(h->WaitExit(300ms)) << name;
      h->Send("\x1b");
      EXPECT_EQ(h->WaitExit(Patience), 0) << name;
    } else {
      // Esc alone: the program ends at the menu.
      EXPECT_EQ(h->WaitExit(Patience), 0) << name;
    }
    h.reset();
  }
}

TEST_F(ResponsiveE2ETest, WithoutColoursTheBarsStandOutInReverseVideo) {
  tree_.Directory("h/SUB");
  auto h = Start({{"TERM", "vt100"}});
  ASSERT_TRUE(h->WaitFor([&] { return h->Text(16, 8, 12) == " Exit       "; }, Patience)) << h->Dump();
  ASSERT_TRUE(h->WaitIdle(100ms, Patience));
  // No colours come: the bar on Copy is the one item not in reverse video.
  EXPECT_EQ(h->Background(7, 9), -1);
  EXPECT_FALSE(h->Reverse(7, 9));
  for (int row = 8; row <= 16; ++row) EXPECT_TRUE(h->Reverse(row, 9)) << row;
  h->Send(Down);
  EXPECT_TRUE(h->WaitFor([&] { return h->Reverse(7, 9) && !h->Reverse(8, 9); }, Patience)) << h->Dump();

  // The directory picker's highlighted line against the green list.
  h->Send("\r");
  ASSERT_TRUE(h->WaitFor([&] { return StatusBegins(*h, "Use substitution list [y/n]?"); }, Patience)) << h->Dump();
  h->Send("n");
  ASSERT_TRUE(h->WaitFor([&] { return h->Text(9, 22, 37) == "Please select drive letter or [Q]uit>"; }, Patience))
      << h->Dump();
  h->Send("h");
  ASSERT_TRUE(h->WaitFor([&] { return StatusBegins(*h, "Use SPACE BAR to flag"); }, Patience)) << h->Dump();
  ASSERT_TRUE(h->WaitIdle(100ms, Patience));
  EXPECT_TRUE(h->Reverse(7, 23)) << h->Dump();
  EXPECT_FALSE(h->Reverse(8, 23));
  EXPECT_TRUE(h->Bold(8, 23));
  h->Send("\r");
  Finish(*h);
}

TEST_F(ResponsiveE2ETest, TerminalWithoutCursorAddressingIsRefusedBeforeDrawing) {
  auto h = Start({{"TERM", "dumb"}});
  EXPECT_EQ(h->WaitExit(Patience), 1);
  EXPECT_EQ(h->BytesRead(), 0u) << h->Dump();
  const std::string errors = tree_.Read("stderr.txt");
  EXPECT_EQ(errors,
            "korvane: the terminal type dumb cannot place the cursor; set TERM to a terminal that can (such as xterm "
            "or vt100)\n");
}

}  // namespace
