// The error log over every way a Copy ends once the log exists.
#include <gtest/gtest.h>

#include <regex>

#include "support/ImageFixture.h"
#include "support/TransferRig.h"
#include "transfer/ErrorLog.h"

namespace {

namespace fs = std::filesystem;

const char* const FullReport = "Errors encountered. See Korvane.err for explaination.";

}  // namespace

TEST(ErrorLog, HeaderHoldsTheDateAndTheTimeFromColumn15) {
  EXPECT_EQ(ErrorLogHeader({1989, 3, 5, 9, 7, 2}), "03-05-1989    09:07:02");
  EXPECT_EQ(ErrorLogHeader({2026, 12, 23, 23, 59, 58}), "12-23-2026    23:59:58");
}

TEST(ErrorLog, IsWrittenAndClosedOnEveryEarlyEnd) {
  enum Setup { Plain, FixedDiskTarget, OldFileOnDiskette, NotReadyOnce };
  const struct {
    const char* name;
    Setup setup;
    void (*answer)(Answers&);
    std::vector<std::string> lines;  // after the header
    const char* message;
    bool report;
  } cases[] = {
      {"no files found", Plain, [](Answers& a) { a.spec = "*.ZZZ", a.begin = ""; }, {"Could not locate *.ZZZ"}, "No files found.", false},
      {"no at Ok to begin", Plain, [](Answers& a) { a.begin = "n"; }, {}, nullptr, false},
      {"target drive full", FixedDiskTarget, [](Answers& a) { a.target = "F", a.estimate = ""; }, {}, "Target drive is full.", false},
      {"quit at the diskette prompt", OldFileOnDiskette, [](Answers& a) { a.after = {'q'}; }, {}, nullptr, false},
      {"abandoned through the error trap", NotReadyOnce, [](Answers& a) { a.after = {'n'}; }, {}, nullptr, false},
      {"retried through the error trap", NotReadyOnce, [](Answers& a) { a.after = {'y'}; }, {}, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TransferRig rig;
    rig.AddHostDrive('H');
    rig.AddHostDrive('C');
    // The last command's log goes, whatever becomes of this one.
    rig.AddFile('H', "KORVANE.ERR", "an older log\r\n");
    // BIG.DAT would fit an empty 360K medium, but not beside the 100 000
    // bytes another program put there.
    rig.AddFile('C', "BIG.DAT", std::string(300000, 'b'));
    rig.AddFile('C', "SMALL.DAT", std::string(1000, 's'));
    const fs::path filler = rig.temp / "FILLER.DAT";
    WriteHostFile(filler.string(), std::vector<std::uint8_t>(100000, 'f'));
    const auto copyIn = [&](const fs::path& image, const fs::path& file) {
      ASSERT_EQ(RunTool("mcopy -i " + ShellQuote(image.string()) + " " + ShellQuote(file.string()) + " ::").status, 0);
    };
    if (c.setup == FixedDiskTarget) {
      const fs::path image = rig.temp / "fixed.img";
      ASSERT_EQ(RunTool("mkfs.fat -C -M 0xF8 " + ShellQuote(image.string()) + " 360").status, 0);
      copyIn(image, filler);
      rig.AddImage('F', image);
    } else if (c.setup == OldFileOnDiskette) {
      fs::create_directories(rig.Root('A'));
      const fs::path disk = rig.Member('A', 1);
      ASSERT_EQ(RunTool("mformat -C -f 360 -i " + ShellQuote(disk.string()) + " ::").status, 0);
      copyIn(disk, filler);
      rig.AddFile('C', "OLD/BIG.DAT", "old");
      copyIn(disk, rig.Root('C') / "OLD/BIG.DAT");
      fs::remove_all(rig.Root('C') / "OLD");
    }
    if (c.setup != FixedDiskTarget) rig.AddImageSet('A', c.setup == OldFileOnDiskette ? "360K" : "1.44M");
    if (c.setup == NotReadyOnce) {
      rig.Watched('A').createError = 71;
      rig.Watched('A').failuresLeft = 1;
    }
    Answers answers;
    c.answer(answers);
    rig.Run(1, DialogueKeys(answers));

    const std::vector<std::string> log = rig.LogLines();
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(std::regex_match(log[0], std::regex(R"(03-05-1989    12:\d\d:\d\d)"))) << log[0];
    EXPECT_EQ(std::vector<std::string>(log.begin() + 1, log.end()), c.lines);
    if (c.message) {
      EXPECT_NEAR(rig.SecondsShown(c.message), 3, 0.1);
    }
    EXPECT_EQ(rig.SecondsShown(FullReport) >= 0, c.report);
    EXPECT_EQ(rig.state.ErrorLog, nullptr);
    EXPECT_TRUE(rig.MenuShownAfter());

    if (c.setup == FixedDiskTarget || c.setup == OldFileOnDiskette) {
      // What was written is flushed before the command ends.
      const char target = c.setup == FixedDiskTarget ? 'F' : 'A';
      const std::vector<std::string> events = rig.EventsOn(target);
      ASSERT_FALSE(events.empty());
      EXPECT_EQ(events.back(), std::string("flush ") + target);
    }
    if (c.setup == FixedDiskTarget) {
      // What fitted stays written.
      ASSERT_EQ(rig.CreatedOn('F').size(), 1u);
      EXPECT_EQ(rig.CreatedOn('F')[0].file, "F:\\SMALL.DAT");
    }
    if (c.setup == OldFileOnDiskette) {
      // The file in the way went before the space test, though nothing replaced it.
      const std::vector<MdirEntry> left = Mdir(rig.Member('A', 1).string());
      ASSERT_EQ(left.size(), 2u);
      EXPECT_EQ(left[0].name, "FILLER.DAT");
      EXPECT_EQ(left[1].name, "SMALL.DAT");
      EXPECT_FALSE(fs::exists(rig.Member('A', 2)));
    }
    if (c.setup == NotReadyOnce) {
      const bool retried = answers.after[0] == 'y';
      const std::vector<std::string> shown = rig.StatusTexts();
      EXPECT_NE(std::find(shown.begin(), shown.end(), WithRetryQuestion("Disk not ready.")), shown.end());
      EXPECT_EQ(Mdir(rig.Member('A', 1).string()).size(), retried ? 2u : 0u);
    }
  }
}
