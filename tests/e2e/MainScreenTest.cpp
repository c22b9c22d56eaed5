// The real program in a pseudo-terminal: what the terminal shows, how keys
// arrive, and that the terminal comes back as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "VtermHarness.h"
#include "support/GoldenScreen.h"

using namespace std::chrono_literals;

namespace {

constexpr auto Patience = 10s;  // sanitizer builds start slowly

class MainScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/korvane-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Starts the program (drive C: is an empty directory) and waits for the
  // main menu with its bar on the first item.
  std::unique_ptr<VtermHarness> Start() {
    VtermHarness::Options options;
    options.workingDirectory = dir_;
    auto h = std::make_unique<VtermHarness>(KORVANE_BINARY, options);
    bool shown = h->WaitFor([&] { return MenuReady(*h); }, Patience);
    EXPECT_TRUE(shown) << h->Dump();
    h->WaitQuiet(50ms, Patience);
    return h;
  }

  // The title, the bar on Copy, the last item and the frame's last corner.
  static bool MenuReady(const VtermHarness& h) {
    return h.Text(4, 7, 24) == " Tamblin - Korvane v2.01" && h.Background(7, 9) == 5 &&
           h.Text(16, 8, 12) == " Exit       " && h.Text(24, 75, 1) == "╝";
  }

  static void ExpectRestored(const VtermHarness& h) {
    EXPECT_FALSE(h.AltScreen()) << "still in the alternate screen";
    EXPECT_TRUE(h.CursorVisible()) << "cursor left hidden";
  }

  std::string dir_;
};

TEST_F(MainScreenTest, ShowsTheMenuMovesTheBarAndLeavesWithEsc) {
  auto h = Start();
  // Title band: yellow on brown.
  EXPECT_EQ(h->Foreground(4, 7), 14);
  EXPECT_EQ(h->Background(4, 7), 6);
  EXPECT_EQ(h->Foreground(4, 30), 14);
  // The frame around everything, light blue on black.
  EXPECT_EQ(h->Text(3, 6, 3), "╔══");
  EXPECT_EQ(h->Foreground(3, 6), 9);
  EXPECT_EQ(h->Background(3, 6), 0);
  // The menu box, black on light grey, with the bar on Copy.
  EXPECT_EQ(h->Text(6, 7, 14), "┌────────────┐");
  EXPECT_EQ(h->Text(17, 7, 14), "└────────────┘");
  EXPECT_EQ(h->Foreground(6, 7), 0);
  EXPECT_EQ(h->Background(6, 7), 7);
  EXPECT_EQ(h->Text(7, 8, 12), " Copy       ");
  for (int col = 8; col <= 19; ++col) {
    EXPECT_EQ(h->Foreground(7, col), 0) << "column " << col;
    EXPECT_EQ(h->Background(7, col), 5) << "column " << col;
  }
  EXPECT_EQ(h->Text(8, 8, 12), " Move       ");
  EXPECT_EQ(h->Background(8, 9), 7);
  EXPECT_EQ(h->Text(16, 8, 12), " Exit       ");
  EXPECT_TRUE(h->AltScreen());
  EXPECT_FALSE(h->CursorVisible());

  h->Send("\x1b[B");
  EXPECT_TRUE(h->WaitFor([&] { return h->Background(8, 9) == 5; }, Patience)) << h->Dump();
  EXPECT_EQ(h->Foreground(8, 9), 0);
  EXPECT_EQ(h->Background(7, 9), 7);
  EXPECT_EQ(h->Foreground(7, 9), 0);

  h->Send("\x1b");
  EXPECT_EQ(h->WaitExit(Patience), 0);
  ExpectRestored(*h);
}

// The terminal shows what the screen model holds: the same golden as the
// model's own test, through the real binary.
TEST_F(MainScreenTest, TerminalShowsTheGoldenMainScreen) {
  auto h = Start();
  EXPECT_TRUE(MatchesGolden(h->Picture(), "main-menu")) << h->Dump();
  h->Send("\x1b[A\x1b[A");
  EXPECT_TRUE(h->WaitFor([&] { return h->Background(15, 9) == 5; }, Patience)) << h->Dump();
  h->WaitQuiet(50ms, Patience);
  EXPECT_TRUE(MatchesGolden(h->Picture(), "main-menu-bar-on-volume-id"));
  h->Send("\x1b");
  EXPECT_EQ(h->WaitExit(Patience), 0);
}

TEST_F(MainScreenTest, CtrlCIsAKeyNotABreak) {
  auto h = Start();
  // The menu refuses it with a beep and goes on.
  h->Send("\x03");
  EXPECT_TRUE(h->WaitFor([&] { return h->Bells() > 0; }, Patience));
  EXPECT_EQ(h->WaitExit(300ms), std::nullopt);
  h->Send("\x1b[B");
  EXPECT_TRUE(h->WaitFor([&] { return h->Background(8, 9) == 5; }, Patience)) << h->Dump();
}

TEST_F(MainScreenTest, TooSmallATerminalAsksForRoomThenRedraws) {
  auto h = Start();
  h->Resize(20, 70);
  EXPECT_TRUE(h->WaitFor([&] { return h->Text(1, 1, 7) == "Korvane"; }, Patience)) << h->Dump();
  EXPECT_NE(h->Text(1, 1, 70).find("80"), std::string::npos);
  h->Resize(30, 100);  // bigger than needed: the screen stands at the top left
  EXPECT_TRUE(h->WaitFor([&] { return MenuReady(*h); }, Patience)) << h->Dump();
  EXPECT_EQ(h->Text(3, 6, 3), "╔══");
  h->Send("\x1b");
  EXPECT_EQ(h->WaitExit(Patience), 0);
  ExpectRestored(*h);
}

TEST_F(MainScreenTest, TerminationSignalsRestoreTheTerminal) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    auto h = Start();
    kill(h->Pid(), sig);
    EXPECT_EQ(h->WaitExit(Patience), 128 + sig) << "signal " << sig;
    ExpectRestored(*h);
  }
}

TEST_F(MainScreenTest, CrashRestoresTheTerminal) {
  auto h = Start();
  kill(h->Pid(), SIGSEGV);
  auto status = h->WaitExit(Patience);
  ASSERT_TRUE(status.has_value());
  EXPECT_NE(*status, 0);
  ExpectRestored(*h);
}

// The version is the one the title shows, printed without a screen.
TEST_F(MainScreenTest, VersionIsPrintedAsTheTitleShowsIt) {
  const std::string command = std::string(KORVANE_BINARY) + " --version </dev/null";
  FILE* out = popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string text;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, out) != nullptr) text += buffer;
  const int status = pclose(out);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(text, "Korvane v2.01\n");
}

}  // namespace
