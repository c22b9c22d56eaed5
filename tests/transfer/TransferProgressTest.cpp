// How far the current file has got: a percentage in columns 71..74 of the
// status line beside the progress line's own texts, changed at most every
// 100 ms of the console's clock and sent to the screen when it changes.
#include "transfer/TransferProgress.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "drive/DosName.h"
#include "shell/StatusLine.h"
#include "support/ImageFixture.h"
#include "support/ShellFakes.h"
#include "support/TransferRig.h"

namespace {

std::string Bytes(std::size_t size, unsigned seed) {
  const std::vector<std::uint8_t> bytes = PatternBytes(size, seed);
  return std::string(bytes.begin(), bytes.end());
}

// The status line's message area, blanks and all.
std::string StatusArea(const Screen& screen) { return HeadlessConsole::Text(screen, 23, 16, 59); }

}  // namespace

TEST(TransferProgressTest, ALargeFilesFigureMovesBesideThePartTextsAtMostEvery100ms) {
  const struct {
    const char* name;
    bool diskette;
    std::size_t size;
    double secondsPerWrite;  // of 2048 bytes
    std::string partTexts;   // columns 16..70
  } cases[] = {
      {"onto a host folder", false, 8 << 20, 0.001, "Copy in progress.  File 1 of 1"},
      {"onto a 1.44M diskette", true, 1400000, 0.01,
       std::string("Copy in progress.  File 1 of 1").append(9, ' ') + "to diskette # 1"},
  };
  const std::regex figure("^ {0,2}[0-9]{1,3}%$");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TransferRig rig;
    rig.AddHostDrive('H');
    rig.AddHostDrive('C');
    if (c.diskette) {
      rig.AddImageSet('A', "1.44M");
    } else {
      rig.AddHostDrive('A');
    }
    rig.AddFile('C', "BIG.DAT", Bytes(c.size, 5));
    struct Change {
      double at;
      std::string figure;
      std::uint64_t written;
    };
    std::vector<Change> changes;
    std::string shown = "    ", modelled;
    double begun = -1;
    int samples = 0, writesSinceChange = 0;
    rig.Watched('A').onWrite = [&](const std::string&, std::uint64_t written) {
      const Screen& model = rig.console.screen;
      const std::string line = StatusArea(model);
      if (begun < 0) begun = rig.device.TimeOfDay();
      ++samples;
      EXPECT_EQ(WithoutTrailingBlanks(line.substr(0, 55)), c.partTexts) << "at " << written;
      // The terminal follows within 50 ms (and the write in which it came due).
      writesSinceChange = line == modelled ? writesSinceChange + 1 : 0;
      modelled = line;
      if (writesSinceChange * c.secondsPerWrite >= 0.05 + c.secondsPerWrite) {
        EXPECT_EQ(StatusArea(rig.device.LastScreen()), line) << "the terminal is behind, at " << written;
      }
      const std::string now = line.substr(55, 4);
      if (now != shown) {
        EXPECT_TRUE(std::regex_match(now, figure)) << "\"" << now << "\"";
        for (int column = 71; column <= 74; ++column) EXPECT_EQ(model.At(23, column).attr, 0x4E);
        changes.push_back({rig.device.TimeOfDay(), now, written});
        shown = now;
      }
      rig.device.Sleep(c.secondsPerWrite);  // a medium that takes its time
    };
    Answers answers;
    answers.target = "A";
    answers.estimate = c.diskette ? "n" : "";
    rig.Run(1, DialogueKeys(answers));

    ASSERT_EQ(samples, static_cast<int>((c.size + 2047) / 2048));
    const double seconds = samples * c.secondsPerWrite;
    // Every 100 ms at most, yet often enough to see it move.
    EXPECT_GE(changes.size(), static_cast<std::size_t>(seconds / 0.1 / 2)) << seconds << " s";
    EXPECT_LE(changes.size(), static_cast<std::size_t>(seconds / 0.1) + 1);
    double last = begun;
    int lastPercent = -1;
    for (const Change& change : changes) {
      SCOPED_TRACE(change.figure);
      EXPECT_GE(change.at - last, 0.1 - 1e-9);
      last = change.at;
      const int percent = std::atoi(change.figure.c_str());
      EXPECT_GT(percent, lastPercent);
      lastPercent = percent;
      // What was written when it was shown, give or take the blocks between two looks.
      const double written = 100.0 * static_cast<double>(change.written) / static_cast<double>(c.size);
      EXPECT_LE(percent, written + 0.5);
      EXPECT_GE(percent, written - 100.0 * 32768 / static_cast<double>(c.size) - 1);
    }
  }
}

TEST(TransferProgressTest, TheFigureWaits100msKeepsClearOfTheLinesTextsAndSurvivesMidnight) {
  const struct {
    const char* name;
    std::string diskette;
    double begin, after;  // time of day at the start of the file and when half of it is written
    const char* columns71to74;
  } cases[] = {
      {"fixed disk, after 110 ms", "", 36000, 36000.11, " 50%"},
      {"fixed disk, after 60 ms: not yet", "", 36000, 36000.06, "    "},
      {"diskette 9", "to diskette # 9 ", 36000, 36001, " 50%"},
      {"diskette 10: the diskette text reaches column 71", "to diskette # 10 ", 36000, 36001, "    "},
      {"across midnight", "", 86399.95, 0.2, " 50%"},
      {"across midnight, 60 ms", "", 86399.97, 0.03, "    "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShellRig rig;
    TransferProgress progress(rig.state);
    rig.device.SetTimeOfDay(c.begin);
    progress.Begin("Copy in progress.  File 1 of 2 ", c.diskette, 1000);
    const std::string before = StatusArea(rig.console.screen);
    rig.device.SetTimeOfDay(c.after);
    progress.Copied(500);
    const std::string line = StatusArea(rig.console.screen);
    EXPECT_EQ(line.substr(55), c.columns71to74);
    EXPECT_EQ(line.substr(0, 55), before.substr(0, 55));
    EXPECT_EQ(StatusArea(rig.device.LastScreen()), line);
    // A question took the status line; the line comes back with its figure.
    ShowStatus(rig.state, "Stop the Copy? [y/n]");
    progress.Show();
    EXPECT_EQ(StatusArea(rig.console.screen), line);
  }
}

// Files of a few bytes, each taking 1 ms: the screen goes out every 50 ms,
// each time with the line of the file then under way, not once a file.
TEST(TransferProgressTest, ManySmallFilesReachTheTerminalEvery50msNotOnceAFile) {
  constexpr int Files = 400;
  constexpr double SecondsPerFile = 0.001;
  TransferRig rig;
  rig.AddHostDrive('H');
  rig.AddHostDrive('C');
  rig.AddHostDrive('A');
  for (int i = 0; i < Files; ++i) rig.AddFile('C', "F" + std::to_string(1000 + i) + ".TXT", "x");
  int atFirst = -1, atFlush = -1, files = 0;
  std::string lastShown;
  std::vector<int> shownFiles;  // the file number each new frame showed
  rig.Watched('A').onWrite = [&](const std::string&, std::uint64_t) {
    if (atFirst < 0) atFirst = rig.device.presents;
    ++files;
    const std::string shown = StatusArea(rig.device.LastScreen());
    if (shown != lastShown && shown.rfind("Copy in progress.  File", 0) == 0) {
      shownFiles.push_back(std::atoi(shown.c_str() + 23));
      lastShown = shown;
    }
    rig.device.Sleep(SecondsPerFile);
  };
  rig.onEvent = [&](const std::string& event) {
    if (event == "flush A" && atFlush < 0) atFlush = rig.device.presents;
  };
  Answers answers;
  answers.estimate = "";
  rig.Run(1, DialogueKeys(answers));

  ASSERT_EQ(files, Files);
  const int frames = atFlush - atFirst;
  const int due = static_cast<int>(Files * SecondsPerFile / 0.05);
  EXPECT_LE(frames, due + 1) << "the screen went out once a file";
  EXPECT_GE(frames, due - 1) << "the progress line stopped reaching the terminal";
  // Each frame a later file's, about 50 files (50 ms) after the one before.
  for (std::size_t i = 1; i < shownFiles.size(); ++i) {
    EXPECT_GE(shownFiles[i] - shownFiles[i - 1], 49) << i;
    EXPECT_LE(shownFiles[i] - shownFiles[i - 1], 51) << i;
  }
}
