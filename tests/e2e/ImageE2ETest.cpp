// The real program over FAT images that another program changes between two
// commands, and over one image mapped under two letters.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "E2eFixture.h"
#include "VtermHarness.h"
#include "support/TempTree.h"

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

// Drives the program through its full-screen dialogue over FAT images and then checks the images
// with outside tools. Each test builds a tree and an image, starts the program with them mapped to
// drive letters, and sends one or more transfers within that single session. Only after the
// program has exited are the image's structure and file contents compared with what was put in.
// Expected contents are not stored but generated again from the same size and seed.
constexpr auto Patience = 20s;  // sanitizer builds start and copy slowly
const std::string Down = "\x1b[B";

// The bytes repeat every 251 places, so a block copied to the wrong offset is likely to show. At i
// = 36, 36 * 7 % 251 is 1, giving seed + 1. Blobs of different seeds differ at every byte, so one
// file's data cannot pass for another's.
std::string Blob(std::size_t size, char seed) {
  std::string text(size, ' ');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(seed + i * 7 % 251);
  return text;
}

class ImageE2ETest : public ::testing::Test {
 protected:
  fs::path dir() const { return tree_.Root(); }

  // Each mapping is a "letter:=path" text and becomes its own -d pair after the one for H:, which
  // is also the working directory.
  std::unique_ptr<VtermHarness> Start(const std::vector<std::string>& mappings) {
    tree_.Directory("h");
    VtermHarness::Options options;
    options.workingDirectory = (dir() / "h").string();
    options.args = {"NOSOUND", "-d", "H:=" + (dir() / "h").string()};
    for (const std::string& mapping : mappings) {
      options.args.push_back("-d");
      options.args.push_back(mapping);
    }
    auto h = std::make_unique<VtermHarness>(KORVANE_BINARY, options);
    // EXPECT and not ASSERT, because a function that returns a value cannot use the fatal form;
    // the harness is returned even when the menu never came.
    EXPECT_TRUE(h->WaitFor([&] { return AtMenu(*h); }, Patience)) << h->Dump();
    return h;
  }

  static bool Blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }
  // The Copy line alone is not enough: the message area must be blank too, so a prompt or report
  // still standing there is not taken for the menu.
  static bool AtMenu(const VtermHarness& h) {
    return h.Text(7, 8, 12) == " Copy       " && h.Background(7, 9) == 5 && Blank(h.Text(23, 16, 59));
  }
  static bool Shows(VtermHarness& h, const std::string& text) {
    // Compares only as many cells as the text has, so whatever follows the prompt on that line is
    // ignored.
    return h.WaitFor([&] { return h.Text(23, 16, static_cast<int>(text.size())) == text; }, Patience);
  }

  // Copy (item 1) or Move (item 2) of the files matching spec from a drive
  // (and, when it has subdirectories, the picker's line `pickerLine`) to a
  // target drive and directory, answered through to the end.
  static ::testing::AssertionResult Transfer(VtermHarness& h, int item, char from, int pickerLine,
                                             const std::string& spec, char to, const std::string& directory) {
    // Must start at the main menu. Every key waits for its prompt, and a prompt that fails to come
    // ends the transfer with a dump of the screen for the caller's ASSERT_TRUE.
    h.Send(item == 1 ? "\r" : Down + "\r");
    if (!Shows(h, "Use substitution list [y/n]?")) return ::testing::AssertionFailure() << h.Dump();
    h.Send("n");
    if (!h.WaitFor([&] { return h.Text(9, 22, 37) == "Please select drive letter or [Q]uit>"; }, Patience))
      return ::testing::AssertionFailure() << h.Dump();
    h.Send(std::string(1, from));
    if (pickerLine >= 0) {
      if (!Shows(h, "Use SPACE BAR to flag a single directory.")) return ::testing::AssertionFailure() << h.Dump();
      std::string keys;
      for (int i = 0; i < pickerLine; ++i) keys += Down;
      h.Send(keys + " \r");
    }
    if (!Shows(h, "Enter file specification:")) return ::testing::AssertionFailure() << h.Dump();
    h.Send(spec + "\r");
    if (!Shows(h, "Exclude files with:")) return ::testing::AssertionFailure() << h.Dump();
    h.Send("\r");
    if (!Shows(h, "Target Drive:")) return ::testing::AssertionFailure() << h.Dump();
    h.Send(std::string(1, to));
    if (!Shows(h, "Target directory (RETURN if Root)")) return ::testing::AssertionFailure() << h.Dump();
    h.Send(directory + "\r");
    const std::string calculate = "Calculate number of diskettes for copy? [y/n]", begin = "Ok to begin? [y/n]";
    // The question about calculating diskettes may or may not come, so either text ends the wait;
    // it is answered with n before the final question is awaited.
    if (!h.WaitFor([&] { return h.Text(23, 16, static_cast<int>(calculate.size())) == calculate ||
                                h.Text(23, 16, static_cast<int>(begin.size())) == begin; },
                   Patience))
      return ::testing::AssertionFailure() << h.Dump();
    if (h.Text(23, 16, static_cast<int>(calculate.size())) == calculate) h.Send("n");
    if (!Shows(h, begin)) return ::testing::AssertionFailure() << h.Dump();
    h.Send("y");
    // No diskette prompt is answered here, so the files must fit on the target as it stands, or
    // this wait runs out.
    if (!h.WaitFor([&] { return AtMenu(h); }, Patience)) return ::testing::AssertionFailure() << h.Dump();
    return ::testing::AssertionSuccess();
  }

  // Call it at the main menu and before reading an image back, so that the program is gone when
  // the outside tools look.
  static void Finish(VtermHarness& h) {
    h.Send("\x1b");
    EXPECT_EQ(h.WaitExit(Patience), 0);
  }

  // Each test has its own fixture object and so its own tree, which outlives the harness held in
  // the test's body.
  TempTree tree_;
};

}  // namespace

// The three files total 220,000 bytes and fit on the 360K image together, so none is missing for
// want of room.
TEST_F(ImageE2ETest, AFileCopiedOntoTheImageBetweenTwoCopiesIsKept) {
  const fs::path image = dir() / "one.img";
  MakeImage(image, 360, "");
  tree_.File("c/FIRST.DAT", Blob(60000, 'f'));
  tree_.File("d/SECOND.DAT", Blob(90000, 's'));
  tree_.File("outside/OUT.BIN", Blob(70000, 'o'));
  auto h = Start({"C:=" + (dir() / "c").string(), "D:=" + (dir() / "d").string(), "A:=" + image.string()});
  ASSERT_TRUE(Transfer(*h, 1, 'c', -1, "*.*", 'a', ""));
  // Has to happen while the program is still running: a second copy working from the FAT or root
  // directory as the first one left them would write over this file.
  PutIntoImage(image, dir() / "outside" / "OUT.BIN", "OUT.BIN");
  ASSERT_TRUE(Transfer(*h, 1, 'd', -1, "*.*", 'a', ""));
  Finish(*h);

  EXPECT_TRUE(ImageIsClean(image));
  std::string content;
  ASSERT_TRUE(ReadFromImage(image, "OUT.BIN", content));
  EXPECT_EQ(content, Blob(70000, 'o'));
  ASSERT_TRUE(ReadFromImage(image, "FIRST.DAT", content));
  EXPECT_EQ(content, Blob(60000, 'f'));
  ASSERT_TRUE(ReadFromImage(image, "SECOND.DAT", content));
  EXPECT_EQ(content, Blob(90000, 's'));
}

// Two letters reach one image by different paths, so comparing the paths would not reveal that
// source and target share one FAT.
TEST_F(ImageE2ETest, AMoveBetweenTwoLettersOfOneImageKeepsItSound) {
  const fs::path image = dir() / "x.img";
  MakeImage(image, 1440, "");
  MakeImageDirectory(image, "DATA");
  MakeImageDirectory(image, "BK");
  for (int i = 0; i < 6; ++i) {
    const std::string name = "F" + std::to_string(i) + ".BIN";
    // Sizes run from 5,000 bytes (i = 0) to 155,000 (i = 5), each with its own seed, so swapped or
    // mixed contents are noticed.
    tree_.File("staging/" + name, Blob(5000 + static_cast<std::size_t>(i) * 30000, static_cast<char>('a' + i)));
    PutIntoImage(image, dir() / "staging" / name, "DATA/" + name);
  }
  // B: is the same file through a hard link.
  fs::create_hard_link(image, dir() / "link.img");
  auto h = Start({"A:=" + image.string(), "B:=" + (dir() / "link.img").string()});
  ASSERT_TRUE(Transfer(*h, 2, 'a', 1, "*.*", 'b', "bk"));
  Finish(*h);

  EXPECT_TRUE(ImageIsClean(image));
  for (int i = 0; i < 6; ++i) {
    const std::string name = "F" + std::to_string(i) + ".BIN";
    std::string content;
    ASSERT_TRUE(ReadFromImage(image, "BK/" + name, content)) << name;
    EXPECT_EQ(content, Blob(5000 + static_cast<std::size_t>(i) * 30000, static_cast<char>('a' + i))) << name;
    EXPECT_FALSE(ReadFromImage(image, "DATA/" + name, content)) << name << " still in DATA";
  }
}

// With long names each file takes three directory entries, two for the name and one for the alias,
// so 25 files need 75 entries of 32 bytes, or 2,400 bytes: the folder has to grow beyond a single
// 512-byte sector.
TEST_F(ImageE2ETest, LongNamedFilesAndOneMcopyPutBetweenTwoCopiesIntoAFolderAreAllKept) {
  const fs::path image = dir() / "folder.img";
  MakeImage(image, 1440, "");
  MakeImageDirectory(image, "DATA");
  // Both folders' files take the same aliases on the host (MEETIN~1.TXT, ...).
  std::vector<std::string> names;
  for (int i = 0; i < 24; ++i) {
    const std::string name = "Meeting Notes " + std::to_string(i) + ".txt";
    // The first twelve names go to C: and the rest to D:, so the second copy brings aliases
    // already taken in DATA and must not replace the files holding them.
    tree_.File((i < 12 ? "c/" : "d/") + name, Blob(3000 + static_cast<std::size_t>(i) * 100, static_cast<char>(i)));
    names.push_back(name);
  }
  tree_.File("outside/Meeting Notes Extra.txt", Blob(4000, 'x'));
  auto h = Start({"C:=" + (dir() / "c").string(), "D:=" + (dir() / "d").string(), "A:=" + image.string()});
  ASSERT_TRUE(Transfer(*h, 1, 'c', -1, "*.*", 'a', "data"));
  PutIntoImage(image, dir() / "outside" / "Meeting Notes Extra.txt", "DATA/Meeting Notes Extra.txt");
  ASSERT_TRUE(Transfer(*h, 1, 'd', -1, "*.*", 'a', "data"));
  Finish(*h);

  EXPECT_TRUE(ImageIsClean(image));
  std::string content;
  ASSERT_TRUE(ReadFromImage(image, "DATA/Meeting Notes Extra.txt", content));
  EXPECT_EQ(content, Blob(4000, 'x'));
  for (int i = 0; i < 24; ++i) {
    // Looked up by long name, so a file kept only under its alias, or under another's name, fails
    // here.
    ASSERT_TRUE(ReadFromImage(image, "DATA/" + names[i], content)) << names[i];
    EXPECT_EQ(content, Blob(3000 + static_cast<std::size_t>(i) * 100, static_cast<char>(i))) << names[i];
  }
}
