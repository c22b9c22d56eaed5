// The real program over an image whose directories loop: DIR\AGAIN is DIR
// and DIR\UP the root. Every walk of its tree ends, shows each directory
// once, and keys typed meanwhile still act.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "E2eFixture.h"
#include "VtermHarness.h"
#include "support/TempTree.h"

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

constexpr auto Patience = 20s;  // sanitizer builds start slowly
const std::string Down = "\x1b[B";

bool Blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

class LoopingImageE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.Directory("h");
    fs::copy_file(fs::path(KORVANE_FUZZ_CORPUS) / "directory-loop.img", image());
    h_ = std::make_unique<VtermHarness>(KORVANE_BINARY, Options());
    ASSERT_TRUE(h_->WaitFor([&] { return AtMenu(); }, Patience)) << h_->Dump();
  }

  fs::path image() const { return fs::path(tree_.Root()) / "loop.img"; }
  fs::path home() const { return fs::path(tree_.Root()) / "h"; }

  VtermHarness::Options Options() const {
    VtermHarness::Options options;
    options.workingDirectory = home().string();
    options.args = {"NOSOUND", "-d", "H:=" + home().string(), "-d", "A:=" + image().string()};
    return options;
  }

  bool AtMenu() const {
    return h_->Text(7, 8, 12) == " Copy       " && h_->Background(7, 9) == 5 && Blank(h_->Text(23, 16, 59)) &&
           Blank(h_->Text(7, 21, 54));
  }
  bool Shows(int row, int col, const std::string& text) {
    return h_->WaitFor([&] { return h_->Text(row, col, static_cast<int>(text.size())) == text; }, Patience);
  }
  bool Status(const std::string& text) { return Shows(23, 16, text); }
  // Moves the bar to menu item `item` (1 Copy .. 9 Volume ID) and chooses it.
  void Choose(int item) {
    std::string keys;
    for (int i = 1; i < item; ++i) keys += Down;
    h_->Send(keys + "\r");
  }

  TempTree tree_;
  std::unique_ptr<VtermHarness> h_;
};

}  // namespace

TEST_F(LoopingImageE2ETest, DirTreeShowsEachDirectoryOnceAndEscTypedDuringTheWalkActs) {
  Choose(4);
  ASSERT_TRUE(Shows(9, 22, "Please select drive letter or [Q]uit>")) << h_->Dump();
  h_->Send("a");
  ASSERT_TRUE(Status("Any key to continue ...")) << h_->Dump();
  EXPECT_EQ(h_->Text(21, 43, 21), " 4 directories found.");
  // The entries that lead back stay as directories of their own, not read.
  const char* const directories[] = {"\\", "\\DIR\\", "\\DIR\\AGAIN\\", "\\DIR\\UP\\"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(h_->Text(6 + i, 22, 12), (directories[i] + std::string(12, ' ')).substr(0, 12));
  EXPECT_TRUE(Blank(h_->Text(10, 22, 50)));
  h_->Send("\x1b");
  ASSERT_TRUE(h_->WaitFor([&] { return AtMenu(); }, Patience)) << h_->Dump();

  // The drive letter and Esc in one go: Esc waits while the tree is walked
  // and answers the result.
  Choose(4);
  ASSERT_TRUE(Shows(9, 22, "Please select drive letter or [Q]uit>")) << h_->Dump();
  h_->Send("a\x1b");
  EXPECT_TRUE(h_->WaitFor([&] { return AtMenu() && h_->InputPending() == 0; }, Patience)) << h_->Dump();
  h_->Send("\x1b");
  EXPECT_EQ(h_->WaitExit(Patience), 0);
}

TEST_F(LoopingImageE2ETest, LocateFindsEachFileOnceAndThePickerCopiesFromTheLoop) {
  Choose(6);
  ASSERT_TRUE(Shows(9, 22, "Please select drive letter or [Q]uit>")) << h_->Dump();
  h_->Send("a");
  ASSERT_TRUE(Status("Enter file specification:")) << h_->Dump();
  h_->Send("*.txt\r");
  ASSERT_TRUE(Status("Create Hard Copy [y/n]?")) << h_->Dump();
  h_->Send("n");
  ASSERT_TRUE(Status("Any key to continue ...")) << h_->Dump();
  EXPECT_EQ(h_->Text(6, 22, 20), "A:\\ALONGN~1.TXT     ");
  EXPECT_EQ(h_->Text(7, 22, 20), "A:\\DIR\\IN.TXT       ");
  EXPECT_EQ(h_->Text(8, 22, 20), "A:\\HELLO.TXT        ");
  EXPECT_TRUE(Blank(h_->Text(9, 22, 50)));
  h_->Send(" ");
  ASSERT_TRUE(h_->WaitFor([&] { return AtMenu(); }, Patience)) << h_->Dump();

  // Copy from the picker's \DIR\ (its second line) to H:.
  Choose(1);
  ASSERT_TRUE(Status("Use substitution list [y/n]?")) << h_->Dump();
  h_->Send("n");
  ASSERT_TRUE(Shows(9, 22, "Please select drive letter or [Q]uit>")) << h_->Dump();
  h_->Send("a");
  ASSERT_TRUE(Status("Use SPACE BAR to flag a single directory.")) << h_->Dump();
  EXPECT_EQ(h_->Text(10, 23, 12), "\\DIR\\UP\\    ") << h_->Dump();
  h_->Send(Down + " \r");
  ASSERT_TRUE(Status("Enter file specification:")) << h_->Dump();
  h_->Send("*.*\r");
  ASSERT_TRUE(Status("Exclude files with:")) << h_->Dump();
  h_->Send("\r");
  ASSERT_TRUE(Status("Target Drive:")) << h_->Dump();
  h_->Send("h");
  ASSERT_TRUE(Status("Target directory (RETURN if Root)")) << h_->Dump();
  h_->Send("\r");
  ASSERT_TRUE(Status("Ok to begin? [y/n]")) << h_->Dump();
  h_->Send("y");
  ASSERT_TRUE(h_->WaitFor([&] { return AtMenu(); }, Patience)) << h_->Dump();
  h_->Send("\x1b");
  EXPECT_EQ(h_->WaitExit(Patience), 0);
  EXPECT_EQ(tree_.Read("h/IN.TXT"), std::string(512, 'i') + std::string(88, 'j'));
}
