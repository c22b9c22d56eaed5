// A branch backed up onto a set of diskette images and restored from it by
// the real program in a pseudo-terminal: every diskette sound and readable on
// its own by mtools, and the tree back whole from one Copy.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "E2eFixture.h"
#include "VtermHarness.h"
#include "support/TempTree.h"

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

constexpr auto Patience = 60s;  // a sanitizer build writes a diskette slowly
constexpr std::uint64_t DisketteBytes = 1457664, ClusterBytes = 512;

std::string HostText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every regular file below a folder by its path relative to it, and every folder.
struct Tree {
  std::map<std::string, std::string> files;
  std::set<std::string> folders;
};

Tree TreeOf(const fs::path& root) {
  Tree tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string relative = fs::relative(entry.path(), root).string();
    if (entry.is_directory()) {
      tree.folders.insert(relative);
    } else {
      tree.files[relative] = HostText(entry.path());
    }
  }
  return tree;
}

std::string Grouped(std::uint64_t n) {
  std::string digits = std::to_string(n), grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

// About 3 MB in 41 folders below "Projects 2027": long mixed-case names,
// UTF-8 names, the same names in every folder, an empty folder, empty files
// and a few files of a few hundred KB among small ones, each with a stamp
// of its own at an odd second.
class BranchE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* drive : {"h", "a", "r"}) tree_.Directory(drive);
    const std::vector<std::string> tops = {"Reports",       "Photos \xc3\x89t\xc3\xa9", "src",
                                           "\xc3\x9c" "bersicht \xe2\x82\xac", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e",
                                           "Meeting Notes", "Archive 2019", "lib"};
    const std::vector<std::string> subs = {"Old", "Drafts final", "\xc3\x84\xc3\x96\xc3\x9c misc"};
    std::vector<std::string> folders;
    for (const std::string& top : tops) {
      folders.push_back(top);
      for (const std::string& sub : subs) folders.push_back(top + "/" + sub);
      folders.push_back(top + "/" + subs.back() + "/Deeper Level");
    }
    const std::vector<std::string> names = {"README.txt",       "notes.TXT",          "R\xc3\xa9sum\xc3\xa9 final.doc",
                                            "\xce\xa9 s\xc3\xa9rie.dat", "Long Mixed Case Name.Text", "a.b.c.txt",
                                            "Makefile",         "data.bin"};
    std::uint32_t seed = 12345;
    const auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    int n = 0;
    for (const std::string& folder : folders) {
      for (const std::string& name : names) {
        ++n;
        std::size_t size = next() % 9000;
        if (n % 7 == 0) size = 0;
        if (n % 29 == 0) size = 100000 + next() % 200000;
        std::string content(size, '\0');
        for (char& c : content) c = static_cast<char>(next() >> 24);
        const std::string relative = "c/" + Branch + "/" + folder + "/" + name;
        tree_.File(relative, content);
        tree_.Stamp(relative, 2019, 1 + n % 12, 1 + n % 28, n % 24, n % 60, 1 + 2 * (n % 30));
        bytes_ += size;
        allocated_ += (size + ClusterBytes - 1) / ClusterBytes * ClusterBytes;
      }
    }
    tree_.Directory("c/" + Branch + "/Reports/Empty folder");
    // Outside the branch: never copied.
    tree_.File("c/Other stuff/skip.txt", "skip");
    tree_.File("c/top.txt", "top");
  }

  fs::path dir() const { return tree_.Root(); }
  fs::path source() const { return dir() / "c" / Branch; }
  fs::path member(int n) const { return dir() / "a" / ((n < 10 ? "disk0" : "disk") + std::to_string(n) + ".img"); }

  const std::string Branch = "Projects 2027";
  TempTree tree_;
  std::uint64_t bytes_ = 0, allocated_ = 0;
};

}  // namespace

TEST_F(BranchE2ETest, ABranchBackedUpOntoDiskettesComesBackWholeFromOneCopy) {
  const Tree original = TreeOf(source());
  ASSERT_GT(bytes_, 2500000u);
  ASSERT_GE(original.files.size(), 300u);

  VtermHarness::Options options;
  options.workingDirectory = (dir() / "h").string();
  options.args = {"NOSOUND", "-d", "H:=" + (dir() / "h").string(), "-d", "C:=" + (dir() / "c").string(),
                  "-d", "R:=" + (dir() / "r").string(),
                  "-d", "A:=" + (dir() / "a" / "disk##.img").string() + ",format=1.44M"};
  VtermHarness h(KORVANE_BINARY, options);
  // The picker shows the branch by its alias, after \ and \OTHERS~1\.
  ASSERT_EQ(AnswerCopyDialogue(h, 'c', 'a', Patience, -1, "", "\\PROJEC~1\\"), "");
  ASSERT_TRUE(StatusShows(h, "Calculate number of diskettes for copy? [y/n]", Patience)) << h.Dump();
  h.Send("y");
  ASSERT_TRUE(StatusShows(h, "Ok to begin? [y/n]", Patience)) << h.Dump();
  EXPECT_NE(h.Text(8, 25, 43).find("Total number of bytes to copy is"), std::string::npos) << h.Dump();
  EXPECT_NE(h.Text(8, 25, 43).find(" " + Grouped(bytes_)), std::string::npos) << h.Dump();
  h.Send("y");
  const int prompts = AnswerDiskettePrompts(h, Patience);
  ASSERT_GE(prompts, 0) << h.Dump();
  // Only the log's header and the run's summary: nothing failed.
  const std::string backupLog = HostText(dir() / "h" / "KORVANE.ERR");
  EXPECT_TRUE(std::regex_match(backupLog, std::regex(R"([0-9-]{10} {4}[0-9:]{8}\r\n)" + std::string(SummaryLine))))
      << backupLog;

  const int used = prompts + 1;
  EXPECT_TRUE(fs::exists(member(used)));
  EXPECT_FALSE(fs::exists(member(used + 1)));
  const std::uint64_t fewest = (allocated_ + original.folders.size() * ClusterBytes + DisketteBytes - 1) / DisketteBytes;
  std::printf("[ branch    ] %zu files, %llu bytes (%llu allocated) in %zu folders on %d diskettes, %llu at least\n",
              original.files.size(), static_cast<unsigned long long>(bytes_),
              static_cast<unsigned long long>(allocated_), original.folders.size(), used,
              static_cast<unsigned long long>(fewest));

  // Each diskette on its own: clean, and read by mtools with its folders and
  // long names; every file on exactly one of them.
  std::map<std::string, int> placed;
  for (int n = 1; n <= used; ++n) {
    SCOPED_TRACE(member(n).string());
    EXPECT_TRUE(ImageIsClean(member(n)));
    std::string listing;
    EXPECT_TRUE(Succeeds("mdir -/ -b -a -i " + Quoted(member(n)) + " ::", listing)) << listing;
    const fs::path alone = dir() / ("alone" + std::to_string(n));
    fs::create_directories(alone);
    ASSERT_TRUE(Succeeds("mcopy -s -n -m -i " + Quoted(member(n)) + " '::*' " + Quoted(alone.string() + "/")));
    ASSERT_TRUE(fs::is_directory(alone / Branch)) << "the diskette holds no \\" << Branch;
    // The branch, and the diskette's catalogue beside it.
    EXPECT_TRUE(fs::is_regular_file(alone / "KORVANE.CAT"));
    EXPECT_EQ(std::distance(fs::directory_iterator(alone), fs::directory_iterator()), 2) << "only the branch";
    const Tree got = TreeOf(alone / Branch);
    for (const auto& [path, content] : got.files) {
      const auto expected = original.files.find(path);
      if (expected == original.files.end()) {
        ADD_FAILURE() << path << " is no file of the branch";
        continue;
      }
      EXPECT_TRUE(content == expected->second) << path;
      ++placed[path];
    }
    // mdir lists the same paths under their long names.
    std::set<std::string> listed, expected = {"::/KORVANE.CAT", "::/" + Branch + "/"};
    for (std::size_t start = 0, end; (end = listing.find('\n', start)) != std::string::npos; start = end + 1)
      listed.insert(listing.substr(start, end - start));
    for (const auto& [path, content] : got.files) expected.insert("::/" + Branch + "/" + path);
    for (const std::string& folder : got.folders) expected.insert("::/" + Branch + "/" + folder + "/");
    EXPECT_EQ(listed, expected);
    // A diskette gets only the folders its files need (and the empty one).
    for (const std::string& folder : got.folders) {
      if (folder == "Reports/Empty folder") continue;
      EXPECT_FALSE(fs::is_empty(alone / Branch / folder)) << folder;
    }
  }
  for (const auto& [path, content] : original.files) EXPECT_EQ(placed[path], 1) << path;

  // Back to diskette 1, then one Copy of the root of the set as a branch.
  for (int n = used - 1; n >= 1; --n) {
    h.Send("\x1b[24;2~");
    ASSERT_TRUE(StatusShows(h, "Drive A: holds diskette " + std::to_string(n), Patience)) << h.Dump();
    ASSERT_TRUE(BackAtTheMenu(h, Patience)) << h.Dump();
  }
  ASSERT_EQ(AnswerCopyDialogue(h, 'a', 'r', Patience, -1, "", "\\"), "");
  ASSERT_TRUE(StatusShows(h, "Ok to begin? [y/n]", Patience)) << h.Dump();
  h.Send("y");
  EXPECT_EQ(AnswerDiskettePrompts(h, Patience), 0) << h.Dump();
  const std::string restoreLog = HostText(dir() / "h" / "KORVANE.ERR");
  EXPECT_TRUE(std::regex_match(restoreLog, std::regex(R"([0-9-]{10} {4}[0-9:]{8}\r\n)" + std::string(SummaryLine))))
      << restoreLog;
  h.Send("\x1b");
  EXPECT_EQ(h.WaitExit(Patience), 0);

  std::string difference;
  EXPECT_TRUE(Succeeds("diff -r " + Quoted(source()) + " " + Quoted(dir() / "r" / Branch), difference))
      << difference;
  EXPECT_EQ(std::distance(fs::directory_iterator(dir() / "r"), fs::directory_iterator()), 1);
  const Tree restored = TreeOf(dir() / "r" / Branch);
  EXPECT_EQ(restored.folders, original.folders);
  for (const auto& [path, content] : original.files) {
    if (!restored.files.count(path)) continue;
    const auto at = fs::last_write_time(dir() / "r" / Branch / path), was = fs::last_write_time(source() / path);
    EXPECT_LE(std::chrono::abs(at - was), 2s) << path;
  }
}
