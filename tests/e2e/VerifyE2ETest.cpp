// The real program copying and moving onto a set of diskette images on a
// medium that changes one byte of the first file's data on the first
// diskette (or the first two) and reports the write as done. The kernel's page cache holds the
// bytes as written, so only a read-back past it sees the change; with
// --no-verify the same runs are the control that the change goes unseen.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "CatalogueCheck.h"
#include "E2eFixture.h"
#include "VtermHarness.h"
#include "support/LyingMedium.h"

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

constexpr auto Patience = 60s;  // reads on the medium are slowed; sanitizer builds are slow too

// A 1.44M image's data starts at 16896: ALPHA.DAT, written first, holds
// this byte of the first diskette.
constexpr int LieAt = 20000;
constexpr std::size_t LieInFile = LieAt - 16896;

std::string HostText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::map<std::string, std::string>& Sources() {
  static const std::map<std::string, std::string> files = [] {
    std::map<std::string, std::string> made;
    const std::pair<const char*, std::size_t> sizes[] = {
        {"ALPHA.DAT", 60000}, {"BETA.TXT", 5000}, {"DELTA.DAT", 12000}, {"GAMMA.BIN", 30000}};
    unsigned seed = 7;
    for (const auto& [name, size] : sizes) {
      std::string content(size, '\0');
      for (char& c : content) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
      made[name] = content;
    }
    return made;
  }();
  return files;
}

struct Case {
  const char* what;
  bool move;
  bool verify;
  int lying;  // the first diskettes that change the file's byte
};
// CTest names the cases by this.
void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

class VerifyE2ETest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_LYING_MEDIUM();
    char pattern[] = "/tmp/korvane-e2e-verify-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    for (const char* drive : {"h", "c"}) fs::create_directories(dir_ / drive);
    for (const auto& [name, content] : Sources()) std::ofstream(dir_ / "c" / name, std::ios::binary) << content;
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  fs::path dir_;
};

std::string Status(const VtermHarness& h) { return h.Text(23, 16, 59); }

std::string DisketteName(int n) { return "disk0" + std::to_string(n) + ".img"; }

TEST_P(VerifyE2ETest, AChangedWriteIsFoundAndWrittenAgainOnTheNextDiskette) {
  const Case c = GetParam();
  // Each lying diskette lies twice: at its blank image, which covers the
  // byte too, and at the file's write. Reads reaching the medium are slowed
  // so the read-back stays on the status line long enough to be seen.
  LyingMedium medium({"--cached", "--file", "disk0[1-" + std::to_string(c.lying) + "].img", "--offset",
                      std::to_string(LieAt), "--times", std::to_string(2 * c.lying), "--read-delay", "0.05"});
  ASSERT_EQ(medium.Error(), "");
  const fs::path backing = medium.Backing();

  VtermHarness::Options options;
  options.workingDirectory = (dir_ / "h").string();
  options.args = {"NOSOUND", "-d", "H:=" + (dir_ / "h").string(), "-d", "C:=" + (dir_ / "c").string(),
                  "-d", "A:=" + medium.Mount() + "/disk##.img,format=1.44M"};
  if (!c.verify) options.args.push_back("--no-verify");
  options.stderrPath = (dir_ / "stderr.txt").string();
  VtermHarness h(KORVANE_BINARY, options);
  ASSERT_EQ(AnswerCopyDialogue(h, 'c', 'a', Patience, -1, "", "", c.move), "");
  ASSERT_TRUE(StatusShows(h, "Calculate number of diskettes for copy? [y/n]", Patience)) << h.Dump();
  h.Send("n");
  ASSERT_TRUE(StatusShows(h, "Ok to begin? [y/n]", Patience)) << h.Dump();
  h.Send("y");
  // The target line names the first file until the run is back at the menu.
  ASSERT_TRUE(h.WaitFor([&] { return h.Text(19, 16, 3) == "A:\\"; }, Patience)) << h.Dump();

  // Each diskette is read back, and a further one asked for the copy that
  // differs; unverified, the run ends with the lie unseen.
  std::set<int> verifying;
  int prompts = 0;
  for (;;) {
    const auto next = [&] {
      const std::string status = Status(h);
      if (status.rfind("Verifying diskette ", 0) == 0) verifying.insert(std::atoi(status.c_str() + 19));
      return status.rfind("Diskette " + std::to_string(prompts + 1) + " is full.", 0) == 0 ||
             (status.find_first_not_of(' ') == std::string::npos &&
              h.Text(19, 16, 59).find_first_not_of(' ') == std::string::npos);
    };
    ASSERT_TRUE(h.WaitFor(next, Patience)) << h.Dump();
    if (Status(h).rfind("Diskette ", 0) != 0) break;
    ++prompts;
    if (c.move) {
      // The sources that read back right are gone; the changed one stays.
      for (const auto& [name, content] : Sources())
        EXPECT_EQ(fs::exists(dir_ / "c" / name), name == "ALPHA.DAT") << name << " at prompt " << prompts;
    }
    h.Send(" ");
  }
  h.Send("\x1b");
  EXPECT_EQ(h.WaitExit(Patience), 0);
  EXPECT_EQ(HostText(dir_ / "stderr.txt"), "");

  // The medium lied at the file's write, into its data.
  const std::vector<std::string> lies = medium.Lies();
  ASSERT_FALSE(lies.empty());
  EXPECT_EQ(lies.back(), "/" + DisketteName(c.verify ? c.lying : 1) + " " + std::to_string(LieAt));

  std::map<std::string, ImageFile> onFirst;
  ASSERT_TRUE(ReadImageRoot(backing / DisketteName(1), onFirst));
  const std::string log = HostText(dir_ / "h" / "KORVANE.ERR");
  // The catalogue at home calls verified only what read back right, each
  // on the diskette holding it whole.
  std::map<int, std::map<std::string, ImageFile>> diskettes;
  for (int n = 1; fs::exists(backing / DisketteName(n)); ++n)
    ASSERT_TRUE(ReadImageRoot(backing / DisketteName(n), diskettes[n]));
  const DisketteFiles diskette = [&](int n) { return diskettes.count(n) ? &diskettes.at(n) : nullptr; };
  CatalogueFigures catalogue;
  std::vector<std::string> faults;
  CheckCatalogue("the home KORVANE.CAT", HostText(dir_ / "h" / "KORVANE.CAT"), diskette, Sources(), catalogue,
                 faults);
  EXPECT_EQ(faults, std::vector<std::string>{});
  EXPECT_EQ(catalogue.verifiedRows, c.verify ? static_cast<int>(Sources().size()) : 0);
  if (!c.verify) {
    // The control: the changed byte stays on the diskette, unseen.
    EXPECT_TRUE(verifying.empty());
    EXPECT_EQ(prompts, 0);
    EXPECT_EQ(log.find("Verify failed"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(backing / DisketteName(2)));
    ASSERT_EQ(onFirst.count("ALPHA.DAT"), 1u);
    std::string changed = Sources().at("ALPHA.DAT");
    changed[LieInFile] = static_cast<char>(~changed[LieInFile]);
    EXPECT_EQ(onFirst.at("ALPHA.DAT").content, changed);
    // A Move has lost the file: its source is gone too.
    EXPECT_EQ(fs::exists(dir_ / "c" / "ALPHA.DAT"), !c.move);
    return;
  }
  // One read-back of each diskette, one more asked for after each lie.
  std::set<int> every;
  for (int n = 1; n <= c.lying + 1; ++n) every.insert(n);
  EXPECT_EQ(verifying, every);
  EXPECT_EQ(prompts, c.lying);
  const std::regex failed(std::string(c.move ? "Error moving" : "Error copying") +
                          R"( C:\\ALPHA\.DAT +Verify failed: A:\\ALPHA\.DAT differs\r\n)");
  EXPECT_EQ(std::distance(std::sregex_iterator(log.begin(), log.end(), failed), std::sregex_iterator()), c.lying)
      << log;
  for (const char* other : {"BETA", "DELTA", "GAMMA"}) EXPECT_EQ(log.find(other), std::string::npos) << log;
  // Every file whole on one diskette: ALPHA.DAT on the first honest one,
  // the changed copies gone from the others, the rest on the first.
  for (int n = 1; n <= c.lying + 1; ++n) {
    SCOPED_TRACE(DisketteName(n));
    EXPECT_TRUE(ImageIsClean(backing / DisketteName(n)));
    std::map<std::string, ImageFile> files;
    ASSERT_TRUE(ReadImageRoot(backing / DisketteName(n), files));
    EXPECT_EQ(files.count("ALPHA.DAT"), n == c.lying + 1 ? 1u : 0u);
    for (const auto& [name, content] : Sources()) {
      if (n != (name == "ALPHA.DAT" ? c.lying + 1 : 1)) continue;
      ASSERT_EQ(files.count(name), 1u) << name;
      EXPECT_EQ(files.at(name).content, content) << name;
    }
  }
  EXPECT_FALSE(fs::exists(backing / DisketteName(c.lying + 2)));
  for (const auto& [name, content] : Sources()) EXPECT_EQ(fs::exists(dir_ / "c" / name), !c.move) << name;
}

INSTANTIATE_TEST_SUITE_P(Runs, VerifyE2ETest,
                         ::testing::Values(Case{"Copy", false, true, 1}, Case{"Move", true, true, 2},
                                           Case{"CopyUnverified", false, false, 1},
                                           Case{"MoveUnverified", true, false, 1}),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.what; });

}  // namespace
