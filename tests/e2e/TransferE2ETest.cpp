// The real program in a pseudo-terminal copying files onto a set of diskette
// images, swapping to the second diskette at the prompt.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "E2eFixture.h"
#include "VtermHarness.h"

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

constexpr auto Patience = 20s;  // sanitizer builds start and copy slowly

void WriteFile(const fs::path& path, std::size_t size, char seed) {
  std::ofstream out(path, std::ios::binary);
  for (std::size_t i = 0; i < size; ++i) out.put(static_cast<char>(seed + i * 7 % 251));
}

class TransferE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/korvane-e2e-xfer-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    for (const char* drive : {"h", "c", "a"}) fs::create_directories(dir_ / drive);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

}  // namespace

TEST_F(TransferE2ETest, SpanningCopyOntoAnImageSetAsksForTheSecondDiskette) {
  WriteFile(dir_ / "c" / "BIG.DAT", 300000, 'b');
  WriteFile(dir_ / "c" / "MID.DAT", 200000, 'm');
  WriteFile(dir_ / "c" / "SMALL.DAT", 40000, 's');

  VtermHarness::Options options;
  // H: holds the working directory, so it is current and gets the log.
  options.workingDirectory = (dir_ / "h").string();
  options.args = {"NOSOUND", "-d", "H:=" + (dir_ / "h").string(), "-d", "C:=" + (dir_ / "c").string(),
                  "-d", "A:=" + (dir_ / "a" / "disk##.img").string() + ",format=360K"};
  VtermHarness h(KORVANE_BINARY, options);
  const auto status = [&] { return h.Text(23, 16, 59); };
  const auto shows = [&](const std::string& text) {
    return h.WaitFor([&] { return status().rfind(text, 0) == 0; }, Patience);
  };
  ASSERT_EQ(AnswerCopyDialogue(h, 'c', 'a', Patience), "");
  ASSERT_TRUE(shows("Calculate number of diskettes for copy? [y/n]")) << h.Dump();
  h.Send("y");
  ASSERT_TRUE(shows("Ok to begin? [y/n]")) << h.Dump();
  EXPECT_EQ(h.Text(8, 25, 43), "Total number of bytes to copy is    540,000");
  EXPECT_EQ(h.Text(11, 30, 31), "360K diskettes, you will need 2");
  h.Send("y");

  ASSERT_TRUE(shows("Diskette 1 is full. Insert diskette 2  or [Q]uit.")) << h.Dump();
  // The last file written to the first diskette is still on the lines.
  EXPECT_EQ(h.Text(19, 16, 13), "A:\\SMALL.DAT ");
  EXPECT_EQ(h.Text(21, 16, 13), "C:\\SMALL.DAT ");
  EXPECT_EQ(h.Foreground(23, 16), 14);
  EXPECT_EQ(h.Background(23, 16), 4);
  EXPECT_FALSE(fs::exists(dir_ / "a" / "disk02.img"));
  h.Send(" ");

  // Back at the main menu once the second diskette has its file.
  ASSERT_TRUE(BackAtTheMenu(h, Patience)) << h.Dump();
  h.Send("\x1b");
  EXPECT_EQ(h.WaitExit(Patience), 0);

  const std::string first = Quoted((dir_ / "a" / "disk01.img").string());
  const std::string second = Quoted((dir_ / "a" / "disk02.img").string());
  EXPECT_TRUE(Succeeds("fsck.fat -n " + first));
  EXPECT_TRUE(Succeeds("fsck.fat -n " + second));
  const struct {
    const std::string& image;
    const char* name;
  } placed[] = {{first, "BIG.DAT"}, {first, "SMALL.DAT"}, {second, "MID.DAT"}};
  for (const auto& file : placed) {
    EXPECT_TRUE(Succeeds("mtype -i " + file.image + " ::" + file.name + " | cmp -s - " +
                         Quoted((dir_ / "c" / file.name).string())))
        << file.name;
  }
  EXPECT_FALSE(Succeeds("mdir -i " + second + " ::BIG.DAT"));
  EXPECT_FALSE(fs::exists(dir_ / "a" / "disk03.img"));
}
