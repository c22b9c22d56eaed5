// The real program copying a 1 GB file onto a host folder: the figure at the
// end of the status line moves, and Esc then Yes stops the copy with the log
// saying so and nothing left on the target.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "E2eFixture.h"
#include "VtermHarness.h"

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

constexpr auto Patience = 20s;  // sanitizer builds start and copy slowly

std::string HostText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class TransferEscE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/korvane-e2e-esc-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    for (const char* drive : {"h", "c", "d"}) fs::create_directories(dir_ / drive);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // C:\BIG.DAT, a sparse file of 1 GiB; false where D: has no room for its copy.
  bool MakeBigSource() {
    if (fs::space(dir_).available < Size) return false;
    AllocatedFile(dir_ / "c" / "BIG.DAT", Size);
    return true;
  }

  VtermHarness::Options Options() const {
    VtermHarness::Options options;
    options.workingDirectory = (dir_ / "h").string();
    options.args = {"NOSOUND", "-d", "H:=" + (dir_ / "h").string(), "-d", "C:=" + (dir_ / "c").string(),
                    "-d", "D:=" + (dir_ / "d").string()};
    return options;
  }

  static constexpr std::uintmax_t Size = std::uintmax_t{1} << 30;

  fs::path dir_;
};

}  // namespace

TEST_F(TransferEscE2ETest, ALargeCopyShowsItsFigureMovingAndEscThenYesStopsIt) {
  if (!MakeBigSource()) GTEST_SKIP() << "needs 1 GB free under " << dir_;
  VtermHarness h(KORVANE_BINARY, Options());
  const auto shows = [&](const std::string& text) {
    return h.WaitFor([&] { return h.Text(23, 16, static_cast<int>(text.size())) == text; }, Patience);
  };
  ASSERT_EQ(AnswerCopyDialogue(h, 'c', 'd', Patience), "");
  ASSERT_TRUE(shows("Ok to begin? [y/n]")) << h.Dump();
  h.Send("y");

  // The progress line keeps its text while the figure beside it grows.
  const std::regex figure("^ {0,2}[0-9]{1,3}%$");
  const auto percent = [&] {
    const std::string text = h.Text(23, 71, 4);
    return std::regex_match(text, figure) ? std::stoi(text) : -1;
  };
  ASSERT_TRUE(h.WaitFor([&] { return percent() >= 0; }, Patience)) << h.Dump();
  const int first = percent();
  ASSERT_TRUE(h.WaitFor([&] { return percent() > first; }, Patience)) << "stood at " << first << "\n" << h.Dump();
  EXPECT_LT(percent(), 100);
  EXPECT_EQ(h.Text(23, 16, 55), "Copy in progress.  File 1 of 1" + std::string(25, ' '));
  EXPECT_EQ(h.Foreground(23, 72), 14);
  EXPECT_EQ(h.Background(23, 72), 4);

  h.Send("\x1b");
  ASSERT_TRUE(shows("Stop the Copy? [y/n]")) << h.Dump();
  h.Send("y");
  ASSERT_TRUE(shows("Errors encountered. See Korvane.err for explaination.")) << h.Dump();
  ASSERT_TRUE(BackAtTheMenu(h, Patience)) << h.Dump();
  h.Send("\x1b");
  EXPECT_EQ(h.WaitExit(Patience), 0);

  std::string log;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir_ / "h")) log += HostText(entry.path());
  EXPECT_TRUE(std::regex_match(log, std::regex("[0-9-]{10} {4}[0-9:]{8}\r\nStopped by the user\\.\r\n" +
                                               std::string(SummaryLine))))
      << Quoted(log);
  // Neither the file nor the name it was being written under is left.
  EXPECT_TRUE(fs::is_empty(dir_ / "d"));
  EXPECT_EQ(fs::file_size(dir_ / "c" / "BIG.DAT"), Size);
}

// Keys typed ahead at "Ok to begin? [y/n]" wait in the buffer; the stop
// question, whose Yes loses the file in hand, takes only a key typed after it.
TEST_F(TransferEscE2ETest, KeysTypedAheadNeverAnswerTheStopQuestion) {
  if (!MakeBigSource()) GTEST_SKIP() << "needs 1 GB free under " << dir_;
  VtermHarness h(KORVANE_BINARY, Options());
  const auto shows = [&](const std::string& text) {
    return h.WaitFor([&] { return h.Text(23, 16, static_cast<int>(text.size())) == text; }, Patience);
  };
  const auto figureShows = [&] {
    return h.WaitFor([&] { return std::regex_match(h.Text(23, 71, 4), std::regex("^ {0,2}[0-9]{1,3}%$")); },
                     Patience);
  };
  ASSERT_EQ(AnswerCopyDialogue(h, 'c', 'd', Patience), "");
  ASSERT_TRUE(shows("Ok to begin? [y/n]")) << h.Dump();
  h.Send("yyy");
  ASSERT_TRUE(figureShows()) << h.Dump();
  h.Send("\x1b");
  ASSERT_TRUE(shows("Stop the Copy? [y/n]")) << h.Dump();
  // The question stands until it is answered: the copy goes on after No.
  h.Send("n");
  ASSERT_TRUE(shows("Copy in progress.  File 1 of 1")) << h.Dump();
  ASSERT_TRUE(figureShows()) << h.Dump();
  h.Send("\x1b");
  ASSERT_TRUE(shows("Stop the Copy? [y/n]")) << h.Dump();
  h.Send("y");
  ASSERT_TRUE(BackAtTheMenu(h, Patience)) << h.Dump();
  h.Send("\x1b");
  EXPECT_EQ(h.WaitExit(Patience), 0);
  EXPECT_TRUE(fs::is_empty(dir_ / "d"));
}

// The run ends with its report standing three seconds: an Esc typed then
// (taken for a way to close it) is the run's, never the menu's Exit.
TEST_F(TransferEscE2ETest, AnEscTypedAtTheRunsEndNeverReachesTheMenu) {
  for (const char* name : {"A.DAT", "B.DAT", "C.DAT", "D.DAT"}) std::ofstream(dir_ / "c" / name) << name;
  // A folder in the way makes one copy fail, so the run ends with its report.
  fs::create_directory(dir_ / "d" / "D.DAT");

  VtermHarness::Options options;
  options.workingDirectory = (dir_ / "h").string();
  options.args = {"NOSOUND", "-d", "H:=" + (dir_ / "h").string(), "-d", "C:=" + (dir_ / "c").string(),
                  "-d", "D:=" + (dir_ / "d").string()};
  VtermHarness h(KORVANE_BINARY, options);
  ASSERT_EQ(AnswerCopyDialogue(h, 'c', 'd', Patience), "");
  ASSERT_TRUE(StatusShows(h, "Ok to begin? [y/n]", Patience)) << h.Dump();
  h.Send("y");
  ASSERT_TRUE(StatusShows(h, "Errors encountered. See Korvane.err for explaination.", Patience)) << h.Dump();
  h.Send("\x1b");
  ASSERT_TRUE(BackAtTheMenu(h, Patience)) << h.Dump();
  // Still there, waiting at the menu with every key taken in.
  EXPECT_TRUE(h.WaitIdle(200ms, Patience)) << h.Dump();
  EXPECT_EQ(h.WaitExit(0ms), std::nullopt);
  h.Send("\x1b");
  EXPECT_EQ(h.WaitExit(Patience), 0);
  EXPECT_TRUE(fs::exists(dir_ / "d" / "A.DAT"));
}
