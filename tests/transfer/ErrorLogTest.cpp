// The error log over every way a Copy ends once the log exists.
#include <gtest/gtest.h>

#include <regex>

#include "support/ImageFixture.h"
#include "support/TransferRig.h"
#include "support/ImageMount.h"
#include "transfer/ErrorLog.h"

namespace {

namespace fs = std::filesystem;

// The early ends must not show this text; two tests further down want it to stand for at least
// three seconds.
const char* const FullReport = "Errors encountered. See Korvane.err for explaination.";

}  // namespace

// Ten characters of date and four blanks put the time at column 15. Single digits are padded, so
// the header has 22 characters, 24 bytes with its CR LF; tests below cut the log at these lengths.
TEST(ErrorLogTest, HeaderHoldsTheDateAndTheTimeFromColumn15) {
  EXPECT_EQ(ErrorLogHeader({1989, 3, 5, 9, 7, 2}), "03-05-1989    09:07:02");
  EXPECT_EQ(ErrorLogHeader({2026, 12, 23, 23, 59, 58}), "12-23-2026    23:59:58");
}

TEST(ErrorLogTest, IsWrittenAndClosedOnEveryEarlyEnd) {
  enum Setup { Plain, FixedDiskTarget, OldFileOnDiskette, NotReadyOnce };
  const struct {
    const char* name;
    Setup setup;
    void (*answer)(Answers&);
    std::vector<std::string> lines;  // after the header
    const char* message;
    bool report;
    bool ran;  // the run began: its summary ends the log
  } cases[] = {
      {"no files found", Plain, [](Answers& a) { a.spec = "*.ZZZ", a.begin = ""; }, {"Could not locate *.ZZZ"}, "No files found.", false, false},
      {"no at Ok to begin", Plain, [](Answers& a) { a.begin = "n"; }, {}, nullptr, false, false},
      {"target drive full", FixedDiskTarget, [](Answers& a) { a.target = "F", a.estimate = ""; }, {}, "Target drive is full.", false, true},
      {"quit at the diskette prompt", OldFileOnDiskette, [](Answers& a) { a.after = {'q'}; }, {}, nullptr, false, true},
      {"abandoned through the error trap", NotReadyOnce, [](Answers& a) { a.after = {'n'}; }, {}, nullptr, false, true},
      {"retried through the error trap", NotReadyOnce, [](Answers& a) { a.after = {'y'}; }, {}, nullptr, false, true},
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
      // Media byte 0xF8 marks a fixed disk. The image has 360 * 1024 = 368640 bytes; beside the
      // filler's 100000 at most 268640 are left, too few for the 300000 of BIG.DAT and plenty for
      // SMALL.DAT.
      ASSERT_EQ(RunTool("mkfs.fat -C -M 0xF8 " + ShellQuote(image.string()) + " 360").status, 0);
      copyIn(image, filler);
      rig.AddImage('F', image);
    } else if (c.setup == OldFileOnDiskette) {
      fs::create_directories(rig.Root('A'));
      const fs::path disk = rig.Member('A', 1);
      // Made before the image set is added, so that the run meets a first diskette already in use
      // instead of a blank one.
      ASSERT_EQ(RunTool("mformat -C -f 360 -i " + ShellQuote(disk.string()) + " ::").status, 0);
      copyIn(disk, filler);
      // The old BIG.DAT reaches the diskette through a folder on C, because mcopy takes the name
      // from the source file. The folder is removed afterwards, so that the run cannot find a
      // second BIG.DAT there.
      rig.AddFile('C', "OLD/BIG.DAT", "old");
      copyIn(disk, rig.Root('C') / "OLD/BIG.DAT");
      fs::remove_all(rig.Root('C') / "OLD");
    }
    // A 1.44M diskette has room for both files, 301000 bytes together, so the cases that use it
    // end for their own reason and not for want of space.
    if (c.setup != FixedDiskTarget) rig.AddImageSet('A', c.setup == OldFileOnDiskette ? "360K" : "1.44M");
    if (c.setup == NotReadyOnce) {
      // The fault is set to strike once: the first creation on A fails, and a retry answered with
      // y can go through.
      rig.Watched('A').createError = DosError::DiskNotReady;
      rig.Watched('A').failuresLeft = 1;
    }
    Answers answers;
    c.answer(answers);
    rig.Run(1, DialogueKeys(answers));

    const std::vector<std::string> log = rig.LogLines();
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(std::regex_match(log[0], std::regex(R"(03-05-1989    12:\d\d:\d\d)"))) << log[0];
    // The expected lines leave out the closing summary, also for a run that began; it is checked
    // on its own through LogSummary below.
    EXPECT_EQ(std::vector<std::string>(log.begin() + 1, log.end()), c.lines);
    if (c.message) {
      EXPECT_NEAR(rig.SecondsShown(c.message), 3, 0.1);
    }
    // A text that was never shown gives -1, so this asks whether the report stood at all, however
    // briefly.
    EXPECT_EQ(rig.SecondsShown(FullReport) >= 0, c.report);
    EXPECT_EQ(rig.state.Command.ErrorLog, nullptr);
    EXPECT_TRUE(rig.MenuShownAfter());
    // A summary belongs only to a run that began. SummaryAfter must then agree with the log, which
    // for the first two cases means that both are empty.
    EXPECT_EQ(rig.LogSummary().empty(), !c.ran) << rig.Log();
    EXPECT_EQ(rig.SummaryAfter(), rig.LogSummary());

    if (c.setup == FixedDiskTarget || c.setup == OldFileOnDiskette) {
      // What was written is flushed before the command ends.
      const char target = c.setup == FixedDiskTarget ? 'F' : 'A';
      const std::vector<std::string> events = rig.EventsOn(target);
      ASSERT_FALSE(events.empty());
      // The flush has to be the last event on the target; a write after it would not be covered by
      // it.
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
      // The filler and the file that fitted are left. The old BIG.DAT is gone, and the new one
      // needed diskette 2, which was never made because the prompt was answered with q.
      ASSERT_EQ(left.size(), 2u);
      EXPECT_EQ(left[0].name, "FILLER.DAT");
      EXPECT_EQ(left[1].name, "SMALL.DAT");
      EXPECT_FALSE(fs::exists(rig.Member('A', 2)));
    }
    if (c.setup == NotReadyOnce) {
      // The same fault is answered both ways: the question must show in either case, and the
      // answer decides what is expected on the diskette.
      const bool retried = answers.after[0] == 'y';
      const std::vector<std::string> shown = rig.StatusTexts();
      EXPECT_NE(std::find(shown.begin(), shown.end(), WithRetryQuestion("Disk not ready.")), shown.end());
      // A blank diskette is made only by the first write that reaches it.
      if (retried) EXPECT_EQ(Mdir(rig.Member('A', 1).string()).size(), 2u);
      else EXPECT_FALSE(fs::exists(rig.Member('A', 1)));
    }
  }
}

TEST(ErrorLogTest, OpenLogIsNeitherCopiedNorMovedAndKeepsEveryLine) {
  // The log is made in the folder the files come from.
  const struct {
    const char* name;
    int item;
    char target;
    const char* failing;  // a file whose transfer fails, so a line follows the transfer
    std::string line;
    // HUGE.DAT is refused before anything is made for it, so the copy counts two; in the move the
    // failing X3.DAT is counted among the three.
    std::size_t created;  // files made on the target
  } cases[] = {
      {"Copy onto a set of diskettes", 1, 'A', "HUGE.DAT",
       "Error copying H:\\HUGE.DAT      File too large for the target drive", 2},
      {"Move onto a host folder", 2, 'T', "X3.DAT", "Error moving H:\\X3.DAT        Target name is a directory", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TransferRig rig;
    rig.AddHostDrive('H');
    rig.AddFile('H', "ONE.DAT", std::string(1000, '1'));
    rig.AddFile('H', "TWO.DAT", std::string(2000, '2'));
    if (c.target == 'A') {
      rig.AddImageSet('A', "360K");
      // Larger than a whole diskette: logged without asking for another.
      rig.AddFile('H', c.failing, std::string(400000, 'h'));
    } else {
      rig.AddHostDrive('T');
      rig.AddFile('H', c.failing, std::string(3000, '3'));
      // A directory in the way makes its copy fail.
      fs::create_directories(rig.Root('T') / c.failing);
    }
    Answers answers;
    answers.drives = "H";
    answers.target = std::string(1, c.target);
    answers.estimate = c.target == 'A' ? "y" : "";
    const std::vector<KeyCode> keys = DialogueKeys(answers);
    rig.Run(c.item, keys);

    const std::vector<std::string> log = rig.LogLines();
    ASSERT_EQ(log.size(), 2u) << rig.Log();
    EXPECT_TRUE(std::regex_match(log[0], std::regex(R"(03-05-1989    12:\d\d:\d\d)"))) << log[0];
    EXPECT_EQ(log[1], c.line);
    EXPECT_GE(rig.SecondsShown(FullReport), 3);
    // Three files in the run, the log not among them.
    const std::vector<TransferRig::Created> created = rig.CreatedOn(c.target);
    ASSERT_EQ(created.size(), c.created);
    for (const TransferRig::Created& file : created) {
      EXPECT_EQ(file.file.find("KORVANE"), std::string::npos) << file.file;
      EXPECT_NE(file.status.find(" of 3"), std::string::npos) << file.status;
    }
    if (c.target == 'A') {
      // The estimate counts the three files' bytes and not the log's header.
      const Screen& atBegin = rig.AtScriptKey(keys.size() - answers.after.size() - 1);
      EXPECT_EQ(ShownText(atBegin, 8, 25, 43), "Total number of bytes to copy is    403,000");
      for (const MdirEntry& entry : Mdir(rig.Member('A', 1).string())) EXPECT_NE(entry.name, "KORVANE.ERR");
    } else {
      EXPECT_FALSE(fs::exists(rig.Root('T') / "KORVANE.ERR"));
      EXPECT_FALSE(fs::exists(rig.Root('H') / "ONE.DAT"));
      EXPECT_TRUE(fs::exists(rig.Root('T') / "TWO.DAT"));
      // A failed move must not cost the source: the file that could not be transferred stays on H,
      // while ONE.DAT, which went through, is gone from there.
      EXPECT_TRUE(fs::exists(rig.Root('H') / c.failing));
    }
  }
}

TEST(ErrorLogTest, TransferOntoTheHomeFolderNeverReplacesTheOpenLog) {
  for (const int item : {1, 2}) {
    for (const bool imageHome : {false, true}) {
      SCOPED_TRACE(std::string(item == 1 ? "Copy" : "Move") +
                   (imageHome ? ", log on a FAT image" : ", log in a host folder"));
      TransferRig rig;
      const fs::path image = rig.temp / "home.img";
      if (imageHome) {
        ASSERT_EQ(RunTool("mkfs.fat -C -M 0xF8 " + ShellQuote(image.string()) + " 1440").status, 0);
        rig.AddImage('H', image);
      } else {
        rig.AddHostDrive('H');
      }
      rig.AddHostDrive('D');
      // It has the name of the log that is open on H, so its transfer would land on that log.
      rig.AddFile('D', "KORVANE.ERR", "an old log from elsewhere\r\n");
      rig.AddFile('D', "ONE.TXT", "one");
      Answers answers;
      answers.drives = "D";
      answers.target = "H";
      answers.estimate = "";
      rig.Run(item, DialogueKeys(answers));

      std::string text;
      if (imageHome) {
        const ToolResult check = CheckImage(image.string());
        EXPECT_EQ(check.status, 0) << check.output;
        const std::optional<std::vector<std::uint8_t>> bytes = Mtype(image.string(), "::/KORVANE.ERR");
        ASSERT_TRUE(bytes);
        text.assign(bytes->begin(), bytes->end());
        EXPECT_EQ(Mtype(image.string(), "::/ONE.TXT"), (std::vector<std::uint8_t>{'o', 'n', 'e'}));
      } else {
        text = rig.Log();
        EXPECT_TRUE(fs::exists(rig.Root('H') / "ONE.TXT"));
      }
      // The run's own lines: the header and the refused transfer of the old log,
      // which stays where it was.
      const std::string refused =
          std::string(item == 1 ? "Error copying " : "Error moving ") + "D:\\KORVANE.ERR   Target is the open error log\r\n";
      // The header's 22 characters and its CR LF. A shorter text has to stop here, because the
      // substr from 22 below throws when it starts past the end.
      ASSERT_GE(text.size(), 24u);
      EXPECT_TRUE(std::regex_match(text.substr(0, 22), std::regex(R"(03-05-1989    12:\d\d:\d\d)"))) << text;
      // Only ONE.TXT counts as transferred, with its 3 bytes; the refused file appears as the one
      // error.
      EXPECT_EQ(text.substr(22), "\r\n" + refused + "1 file, 3 bytes, 0:00, 1 error\r\n");
      EXPECT_TRUE(fs::exists(rig.Root('D') / "KORVANE.ERR"));
      EXPECT_EQ(fs::exists(rig.Root('D') / "ONE.TXT"), item == 1);
      EXPECT_GE(rig.SecondsShown(FullReport), 3);
    }
  }
}

TEST(ErrorLogTest, LogOnAFullDiskKeepsWhatItHoldsAndTheErrorIsShown) {
  TransferRig rig;
  // The home drive is an image with one free cluster (1024 bytes) left.
  const fs::path image = rig.temp / "home.img";
  ASSERT_EQ(RunTool("mkfs.fat -C -M 0xF8 " + ShellQuote(image.string()) + " 360").status, 0);
  std::uint32_t freeBytes = 0;
  {
    // The drive lives only inside this block, so it is closed before mcopy writes to the same
    // image.
    std::unique_ptr<Drive> drive = MountImage(image.string());
    const ClusterFigures figures = drive->Figures();
    freeBytes = static_cast<std::uint32_t>(figures.freeClusters) * figures.sectorsPerCluster * figures.bytesPerSector;
  }
  const fs::path filler = rig.temp / "FILLER.BIN";
  // The size comes from the free space measured above and is not a fixed number, as it depends on
  // how mkfs.fat laid out the image.
  WriteHostFile(filler.string(), std::vector<std::uint8_t>(freeBytes - 1024, 'f'));
  ASSERT_EQ(RunTool("mcopy -i " + ShellQuote(image.string()) + " " + ShellQuote(filler.string()) + " ::").status, 0);
  rig.AddImage('H', image);
  rig.AddHostDrive('C');
  rig.AddImageSet('A', "360K");
  // 100 names found nowhere: 100 lines of 30 bytes, more than the cluster holds.
  std::vector<std::string> names;
  std::string expected;
  for (int i = 0; i < 100; ++i) {
    // NAME000.DAT has 11 characters, so 16 hold it with its closing zero. The log line is then 17
    // + 11 + 2 = 30 bytes, the length that the expected size below relies on.
    char name[16];
    std::snprintf(name, sizeof name, "NAME%03d.DAT", i);
    names.push_back(name);
    expected += "Could not locate " + std::string(name) + "\r\n";
  }
  rig.AddFile('C', "NAMES.LST", ListText(names));
  Answers answers;
  answers.list = "C:\\NAMES.LST";
  answers.drives = "CQ";
  answers.begin = "";
  rig.Run(1, DialogueKeys(answers));

  const std::vector<std::string> shown = rig.StatusTexts();
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Disk Full."), shown.end()) << ::testing::PrintToString(shown);
  EXPECT_TRUE(rig.MenuShownAfter());
  EXPECT_EQ(rig.state.Command.ErrorLog, nullptr);
  // Running out of space with the log open must still leave a sound file system, so the image is
  // checked before the log is read from it.
  const ToolResult check = CheckImage(image.string());
  EXPECT_EQ(check.status, 0) << check.output;
  // Everything that fitted is there: the header and the lines that fit the
  // cluster whole (30 bytes each), none cut.
  const std::optional<std::vector<std::uint8_t>> bytes = Mtype(image.string(), "::/KORVANE.ERR");
  ASSERT_TRUE(bytes);
  const std::string text(bytes->begin(), bytes->end());
  // The header takes 24 of the 1024 bytes. Integer division finds 33 lines of 30 in the other
  // 1000, which is 990 bytes, so the log is 1014 long and the last 10 bytes stay unused.
  const std::size_t whole = 24 + (1024 - 24) / 30 * 30;
  ASSERT_EQ(text.size(), whole);
  EXPECT_TRUE(std::regex_match(text.substr(0, 22), std::regex(R"(03-05-1989    12:\d\d:\d\d)"))) << text;
  // The cut at 22 leaves the header's CR LF in the text, so it is put before the expected lines as
  // well; 1014 - 22 = 992 bytes are compared.
  EXPECT_EQ(text.substr(22), ("\r\n" + expected).substr(0, whole - 22));
}

TEST(ErrorLogTest, FailedCloseIsReportedAndTheLogKeepsEveryLine) {
  TransferRig rig;
  rig.AddHostDrive('H');
  rig.AddHostDrive('C');
  rig.AddHostDrive('T');
  // Only H, the drive of the log, gets the fault; the transfers from C to T do not write there.
  rig.Watched('H').keptCommitFails = true;
  rig.AddFile('C', "ONE.DAT", "one");
  rig.AddFile('C', "TWO.DAT", "two");
  // A directory in the way makes the copy of TWO.DAT fail.
  fs::create_directories(rig.Root('T') / "TWO.DAT");
  Answers answers;
  answers.target = "T";
  answers.estimate = "";
  answers.after = {'n'};  // no retry of the close
  rig.Run(1, DialogueKeys(answers));

  const std::vector<std::string> shown = rig.StatusTexts();
  // A failing close goes through the same retry question as other drive errors. After the n given
  // above, the program must still come back to the menu.
  EXPECT_NE(std::find(shown.begin(), shown.end(), WithRetryQuestion("Device I/O error.")), shown.end());
  EXPECT_TRUE(rig.MenuShownAfter());
  const std::vector<std::string> log = rig.LogLines();
  // The header and the failure line must be in the file although its commit failed.
  ASSERT_EQ(log.size(), 2u) << rig.Log();
  EXPECT_TRUE(std::regex_match(log[0], std::regex(R"(03-05-1989    12:\d\d:\d\d)"))) << log[0];
  EXPECT_EQ(log[1], "Error copying C:\\TWO.DAT       Target name is a directory");
  EXPECT_TRUE(fs::exists(rig.Root('T') / "ONE.DAT"));
}
