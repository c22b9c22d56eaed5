// The run as a whole in rows 15 to 17 of the work area while a Copy or Move
// works, and the one line that sums it up at the end: the log's last line and
// the work area's until the first key at the menu.
#include "transfer/RunProgress.h"

#include <gtest/gtest.h>

#include <regex>

#include "drive/DosName.h"
#include "support/GoldenScreen.h"
#include "support/ImageFixture.h"
#include "support/TransferRig.h"

namespace {

std::string Bytes(std::size_t size, unsigned seed) {
  const std::vector<std::uint8_t> bytes = PatternBytes(size, seed);
  return std::string(bytes.begin(), bytes.end());
}

// Rows 15 to 17 from column 22, blanks and all.
std::string ProgressRows(const Screen& screen) {
  std::string rows;
  for (int row = 15; row <= 17; ++row) rows += HeadlessConsole::Text(screen, row, 22, 52) + "|";
  return rows;
}

}  // namespace

// Four files of 200,000 bytes onto 360K diskettes, one a diskette, each block
// of 2048 bytes taking 10 ms: on the second diskette the rows tell one file
// done, the bytes, the diskette of about 3 (the estimate's rule for 800,000
// bytes), the rate and the time left with one change still to come; the
// status line and the diskette prompt read as ever; at the menu the summary
// stands until the first key.
TEST(RunProgressTest, TheRowsDuringACopyOntoDiskettesAndTheSummaryWithTheMenuBack) {
  TransferRig rig;
  rig.AddHostDrive('H');
  rig.AddHostDrive('C');
  rig.AddImageSet('A', "360K");
  for (const char* name : {"A.DAT", "B.DAT", "C.DAT", "D.DAT"})
    rig.AddFile('C', name, Bytes(200000, static_cast<unsigned>(name[0])));
  Screen midSecond;
  rig.Watched('A').onWrite = [&](const std::string& file, std::uint64_t written) {
    rig.device.Sleep(0.01);
    if (file == "A:\\B.DAT" && written == 100 * 1024) midSecond = rig.console.screen;
  };
  Answers answers;
  answers.estimate = "y";
  answers.after = {Key::Space, Key::Space, Key::Space};
  std::vector<KeyCode> keys = DialogueKeys(answers);
  keys.push_back(Key::Down);  // at the menu: the summary goes, the bar moves
  rig.Run(1, keys);

  EXPECT_TRUE(MatchesGolden(midSecond, "copy-run-progress"));
  // The prompt for the third diskette: the prompt whole beside the rows.
  EXPECT_TRUE(MatchesGolden(rig.AtScriptKey(keys.size() - 3), "copy-run-progress-prompt"));
  const std::string summary = "4 files, 800,000 bytes, 4 diskettes, 0:04, no errors";
  EXPECT_EQ(rig.LogSummary(), summary);
  ASSERT_GE(rig.device.atKey.size(), 2u);
  const Screen& menuBack = rig.device.atKey[rig.device.atKey.size() - 2];
  EXPECT_EQ(ShownText(menuBack, 15, 22, 52), summary);
  EXPECT_EQ(ShownText(menuBack, 23, 16, 59), "");
  // The next key took it away and moved the bar as ever.
  const Screen& afterKey = rig.AtMenuAfter();
  EXPECT_EQ(ShownText(afterKey, 15, 22, 52), "");
  EXPECT_EQ(afterKey.At(8, 8).attr, 0x50);  // the bar on Move
  EXPECT_TRUE(rig.MenuShownAfter());
}

// However the run ends, its summary is the log's last line (the log holds the
// run even when nothing failed) and the work area's at the menu, the other
// lines before it as they were. The errors counted are the log's lines.
TEST(RunProgressTest, EveryEndOfARunLeavesItsSummaryLastInTheLogAndInTheWorkArea) {
  const struct {
    const char* name;
    bool diskettes;
    bool failure;          // the second file cannot be read
    bool stop;             // Esc after the first file, then Y
    bool list;             // a substitution list of BIG.DAT and a name found nowhere
    std::vector<KeyCode> after;  // keys asked for during the run
    std::vector<std::string> lines;  // the log's lines after the header, the summary left off
    const char* summary;
  } cases[] = {
      {"onto a host folder, nothing failed", false, false, false, false, {}, {},
       "3 files, 540,000 bytes, 0:00, no errors"},
      {"onto diskettes, nothing failed", true, false, false, false, {Key::Space}, {},
       "3 files, 540,000 bytes, 2 diskettes, 0:00, no errors"},
      {"a file that failed", false, true, false, false, {}, {"Error copying C:\\MID.DAT       Source file vanished"},
       "2 files, 340,000 bytes, 0:00, 1 error"},
      {"quit at the diskette prompt", true, false, false, false, {'q'}, {},
       "2 files, 340,000 bytes, 1 diskette, 0:00, no errors"},
      {"stopped by the user", false, false, true, false, {'y'}, {"Stopped by the user."},
       "1 file, 300,000 bytes, 0:00, 1 error"},
      {"a name of the list found nowhere", false, false, false, true, {}, {"Could not locate NONE.DAT"},
       "1 file, 300,000 bytes, 0:00, 1 error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TransferRig rig;
    rig.AddHostDrive('H');
    rig.AddHostDrive('C');
    if (c.diskettes) {
      rig.AddImageSet('A', "360K");
    } else {
      rig.AddHostDrive('A');
    }
    rig.AddFile('C', "BIG.DAT", Bytes(300000, 1));
    const std::filesystem::path mid = rig.AddFile('C', "MID.DAT", Bytes(200000, 2));
    rig.AddFile('C', "SMALL.DAT", Bytes(40000, 3));
    rig.onEvent = [&](const std::string& event) {
      if (event == "commit A:\\BIG.DAT") {
        if (c.failure) std::filesystem::remove(mid);
        if (c.stop) rig.device.TypeKey(Key::Esc);
      }
    };
    Answers answers;
    answers.estimate = c.diskettes ? "n" : "";
    answers.after = c.after;
    if (c.list) {
      rig.AddFile('H', "L.LST", ListText({"BIG.DAT", "NONE.DAT"}));
      answers.list = "L.LST";
      answers.drives = "CQ";
    }
    rig.Run(1, DialogueKeys(answers));

    const std::vector<std::string> log = rig.LogLines();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(std::vector<std::string>(log.begin() + 1, log.end()), c.lines);
    EXPECT_EQ(rig.LogSummary(), c.summary) << rig.Log();
    EXPECT_EQ(rig.SummaryAfter(), c.summary);
  }
}

// Many blocks, each taking 5 ms: the rows change often enough to follow the
// run, never twice within 100 ms of the console's clock, and never touch the
// status line to the progress line.
TEST(RunProgressTest, TheRowsChangeAtMostEvery100msAndLeaveTheStatusLineAlone) {
  TransferRig rig;
  rig.AddHostDrive('H');
  rig.AddHostDrive('C');
  rig.AddHostDrive('A');
  for (int i = 0; i < 20; ++i) rig.AddFile('C', "F" + std::to_string(10 + i) + ".DAT", Bytes(64 * 1024, 7));
  std::vector<double> changes;
  std::string shown;
  int writes = 0;
  rig.Watched('A').onWrite = [&](const std::string&, std::uint64_t) {
    ++writes;
    const std::string rows = ProgressRows(rig.console.screen);
    if (rows != shown) {
      changes.push_back(rig.device.TimeOfDay());
      shown = rows;
    }
    const std::string status = ShownText(rig.console.screen, 23, 16, 59);
    EXPECT_TRUE(status.rfind("Copy in progress.  File", 0) == 0) << status;
    rig.device.Sleep(0.005);
  };
  Answers answers;
  answers.estimate = "";
  rig.Run(1, DialogueKeys(answers));

  const double seconds = writes * 0.005;
  ASSERT_GT(seconds, 1.0);
  EXPECT_GE(changes.size(), static_cast<std::size_t>(seconds / 0.11 / 2)) << seconds << " s";
  for (std::size_t i = 1; i < changes.size(); ++i) EXPECT_GE(changes[i] - changes[i - 1], 0.1 - 1e-9) << i;
  EXPECT_EQ(rig.LogSummary(), "20 files, 1,310,720 bytes, 0:03, no errors");
}

// Esc during a file: the stop question takes the status line as ever, the
// rows stay as they were, and after No the run goes on to its summary.
TEST(RunProgressTest, TheStopQuestionReadsRightBesideTheRows) {
  TransferRig rig;
  rig.AddHostDrive('H');
  rig.AddHostDrive('C');
  rig.AddHostDrive('A');
  rig.AddFile('C', "BIG.DAT", Bytes(1 << 20, 4));
  rig.AddFile('C', "SMALL.DAT", Bytes(1000, 5));
  rig.Watched('A').onWrite = [&](const std::string& file, std::uint64_t written) {
    rig.device.Sleep(0.01);
    if (file == "A:\\BIG.DAT" && written == 512 * 1024) rig.device.TypeKey(Key::Esc);
  };
  Answers answers;
  answers.estimate = "";
  answers.after = {'n'};
  rig.Run(1, DialogueKeys(answers));

  const Screen& question = rig.AtScriptKey(DialogueKeys(answers).size() - 1);
  EXPECT_EQ(ShownText(question, 23, 16, 59), "Stop the Copy? [y/n]");
  EXPECT_EQ(ShownText(question, 15, 22, 52), "Files 0 of 2");
  EXPECT_TRUE(std::regex_match(ShownText(question, 16, 22, 52), std::regex("Bytes [0-9,]+ of 1,049,576")));
  EXPECT_TRUE(std::regex_match(ShownText(question, 17, 22, 52),
                               std::regex("[0-9,]+ bytes a second, 0:0[0-9] left")));
  EXPECT_EQ(rig.LogSummary(), "2 files, 1,049,576 bytes, 0:05, no errors");
}

TEST(RunProgressTest, DurationsAndTheSummaryCutAtACommaWhereTooWide) {
  const struct {
    double seconds;
    const char* text;
  } durations[] = {{0, "0:00"}, {59.4, "0:59"}, {59.6, "1:00"}, {754, "12:34"}, {3600, "1:00:00"}, {45296, "12:34:56"}};
  for (const auto& d : durations) EXPECT_EQ(RunProgress::Duration(d.seconds), d.text) << d.seconds;

  const std::string fits = "3 files, 540,000 bytes, 2 diskettes, 0:00, no errors";
  ASSERT_EQ(fits.size(), 52u);
  EXPECT_EQ(RunProgress::Wrapped(fits), std::vector<std::string>{fits});
  EXPECT_EQ(RunProgress::Wrapped("20,000 files, 31,457,280 bytes, 22 diskettes, 12:34, 3 errors"),
            (std::vector<std::string>{"20,000 files, 31,457,280 bytes, 22 diskettes, 12:34,", "3 errors"}));
}
