/*
 * Stamps files through scripted keys for menu entry 5 and checks the result on the host, as stat
 * reads it, and on the screen. The keys go in this order: drive, directory if there are several,
 * file pattern, files to exclude, date, time and, once files were stamped, a key that closes the
 * list. A bare Enter leaves the exclusion empty. The last screen recorded is the menu's, so the
 * finished list is the one before it. Files added without a stamp start at 1989-03-17 10:05, which
 * marks them as untouched.
 */
#include <gtest/gtest.h>

#include "commands/Stamp.h"
#include "support/CommandRig.h"
#include "support/ImageFixture.h"

namespace {

// The local time of last change as stat, a tool we did not write, reports it.
std::string StatStamp(const std::filesystem::path& path) {
  // stat prints a fraction of a second and the time zone after the 19 characters of 1989-12-25
  // 23:59:00.
  return RunTool("stat -c %y " + ShellQuote(path.string())).output.substr(0, 19);
}

}  // namespace

TEST(StampTest, StampsTheMatchingFilesAndShowsTheirNewStamps) {
  CommandRig rig;
  rig.AddDrive('C');
  const auto a = rig.AddFile('C', "a.txt");
  const auto b = rig.AddFile('C', "b.txt");
  const auto other = rig.AddFile('C', "c.dat");
  rig.Run(5, Keys({"C", "*.txt", Key::Enter, Key::Enter, "12/25/89", Key::Enter, "23:59", Key::Enter, " "}));

  EXPECT_EQ(StatStamp(a), "1989-12-25 23:59:00");
  EXPECT_EQ(StatStamp(b), "1989-12-25 23:59:00");
  EXPECT_EQ(StatStamp(other), "1989-03-17 10:05:00");

  EXPECT_TRUE(rig.MenuShownAfter());
  const Screen& end = rig.device.atKey[rig.device.atKey.size() - 2];
  EXPECT_EQ(HeadlessConsole::Text(end, 7, 23, 32), "A.TXT" + std::string(12, ' ') + "12/25/89  23:59");
  EXPECT_EQ(HeadlessConsole::Text(end, 8, 23, 32), "B.TXT" + std::string(12, ' ') + "12/25/89  23:59");
  EXPECT_EQ(ShownText(end, 9, 22, 52), "");
  EXPECT_EQ(end.At(7, 40).attr, 0x20);
  EXPECT_EQ(ShownText(end, 21, 16, 59), "C:\\B.TXT");
  EXPECT_EQ(ShownText(end, 23, 16, 59), "Any key to continue ...");
}

// An empty time is not a null one: it is a bare Enter at the time question. Where there is no
// message, stamps tells a silent end from a stamped file.
struct AnswerCase {
  const char* date;  // typed over the mask; Esc is typed as "\x1b"
  const char* time;  // nullptr: the command ends before the time is asked
  const char* message;  // nullptr: the command ends silently or stamps
  bool stamps;
};

TEST(StampTest, ChecksTheDateAndTimeAsTyped) {
  const AnswerCase cases[] = {
      {"12/25/89", "23:59", nullptr, true},
      {"01/01/80", "00:00", nullptr, true},
      {"02/31/89", "12:00", nullptr, true},  // the day is not checked against the month
      {"12/31/79", "00:00", nullptr, true},  // 2079: every two-digit year is one a DOS date holds
      {"13/01/89", nullptr, "Invalid date format", false},
      {"00/10/89", nullptr, "Invalid date format", false},
      {"01/32/89", nullptr, "Invalid date format", false},
      {"01/00/89", nullptr, "Invalid date format", false},
      {"1/2/89", nullptr, "Invalid date format", false},    // no leading zeros
      {"1", nullptr, "Invalid date format", false},         // 1M/DD/YY
      {"1//01/89", nullptr, "Invalid date format", false},  // a separator where a digit belongs
      {"01/0//89", nullptr, "Invalid date format", false},
      {"01/01/8/", nullptr, "Invalid date format", false},
      {"", nullptr, nullptr, false},        // the mask left untouched
      {"\x1b", nullptr, nullptr, false},    // Esc returns the mask
      {"01/01/89", "24:00", "Invalid time format", false},
      {"01/01/89", "12:60", "Invalid time format", false},
      {"01/01/89", "1::30", "Invalid time format", false},
      {"01/01/89", "12:3:", "Invalid time format", false},
      {"01/01/89", "1:30", "Invalid time format", false},
      {"01/01/89", "", nullptr, false},
  };
  for (const AnswerCase& answer : cases) {
    SCOPED_TRACE(std::string(answer.date) + " " + (answer.time ? answer.time : "-"));
    CommandRig rig;
    rig.AddDrive('C');
    const auto file = rig.AddFile('C', "f.txt");
    std::vector<KeyCode> script = Keys({"C", "*.*", Key::Enter, Key::Enter, answer.date});
    // Esc ends the date field by itself, so an Enter after it would go to whatever comes next.
    if (std::string(answer.date) != "\x1b") script.push_back(Key::Enter);
    if (answer.time) {
      for (KeyCode key : Keys({answer.time, Key::Enter})) script.push_back(key);
    }
    // The list waits for a closing key when files were stamped; the other answers lead back to the
    // menu without one.
    if (answer.stamps) script.push_back(Key::Space);
    rig.Run(5, script);

    // No accepted answer equals the file's first stamp, so a different stamp means that it was
    // stamped.
    EXPECT_EQ(StatStamp(file) != "1989-03-17 10:05:00", answer.stamps);
    const auto texts = rig.StatusTexts();
    for (const char* message : {"Invalid date format", "Invalid time format"}) {
      const bool shown = std::find(texts.begin(), texts.end(), message) != texts.end();
      // The test for null comes first because a std::string cannot be made from a null pointer.
      // Both messages are looked for, so the wrong one showing up fails as well.
      EXPECT_EQ(shown, answer.message && std::string(answer.message) == message) << message;
    }
    if (answer.message) {
      EXPECT_NEAR(rig.SecondsShown(answer.message), 2.0, 0.1);
    }
    EXPECT_TRUE(rig.MenuShownAfter());
  }
}

// Years 80 to 99 become 1980 to 1999 and 00 to 79 become 2000 to 2079; the cases include both ends
// of both ranges.
TEST(StampTest, TwoDigitYearsStandFor1980To2079) {
  const struct {
    const char* date;
    const char* stored;  // as stat reports the host file's stamp
  } cases[] = {
      {"01/15/24", "2024-01-15 12:30:00"}, {"01/01/00", "2000-01-01 12:30:00"},
      {"12/31/79", "2079-12-31 12:30:00"}, {"01/01/80", "1980-01-01 12:30:00"},
      {"12/31/99", "1999-12-31 12:30:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    CommandRig rig;
    rig.AddDrive('C');
    const auto file = rig.AddFile('C', "f.txt");
    rig.Run(5, Keys({"C", "*.*", Key::Enter, Key::Enter, c.date, Key::Enter, "12:30", Key::Enter, " "}));
    EXPECT_EQ(StatStamp(file), c.stored);
    const Screen& end = rig.device.atKey[rig.device.atKey.size() - 2];
    EXPECT_EQ(ShownText(end, 7, 23, 50), "F.TXT" + std::string(12, ' ') + c.date + "  12:30");
    EXPECT_TRUE(rig.MenuShownAfter());
  }
}

TEST(StampTest, DeepPathOnTheSourceLineIsCutKeepingTheName) {
  CommandRig rig;
  rig.AddDrive('C');
  const auto file = rig.AddFile('C', "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/LONGNAME.TXT");
  // The picker lists the root and then the five nested directories, so five Downs reach the
  // deepest, which the blank flags.
  rig.Run(5, Keys({"C", Key::Down, Key::Down, Key::Down, Key::Down, Key::Down, " ", Key::Enter, "*.*", Key::Enter,
                   Key::Enter, "07/04/91", Key::Enter, "11:11", Key::Enter, " "}));

  EXPECT_EQ(StatStamp(file), "1991-07-04 11:11:00");
  const Screen& end = rig.device.atKey[rig.device.atKey.size() - 2];
  // The full path has 3 + 5 * 9 + 12 = 60 characters, one more than the 59 cells from column 16 to
  // the frame in 75. Replacing the first directory with dots brings it to 55.
  EXPECT_EQ(ShownText(end, 21, 16, 59), "C:\\...\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\LONGNAME.TXT");
  EXPECT_EQ(end.At(21, 75).ch, 0xBA);  // the frame is whole
  EXPECT_EQ(ShownText(end, 7, 23, 12), "LONGNAME.TXT");
}

TEST(StampTest, ExcludedFilesKeepTheirStamps) {
  CommandRig rig;
  rig.AddDrive('C');
  const auto bak = rig.AddFile('C', "old.bak");
  const auto bakup = rig.AddFile('C', "bakup.dat");
  const auto main = rig.AddFile('C', "main.c");
  // bak spares old.bak by its extension and bakup.dat by the start of its name.
  rig.Run(5, Keys({"C", "*.*", Key::Enter, "bak", Key::Enter, "06/15/95", Key::Enter, "08:30", Key::Enter, " "}));

  EXPECT_EQ(StatStamp(bak), "1989-03-17 10:05:00");
  EXPECT_EQ(StatStamp(bakup), "1989-03-17 10:05:00");
  EXPECT_EQ(StatStamp(main), "1995-06-15 08:30:00");
  const Screen& end = rig.device.atKey[rig.device.atKey.size() - 2];
  EXPECT_EQ(ShownText(end, 7, 23, 50), "MAIN.C" + std::string(11, ' ') + "06/15/95  08:30");
  EXPECT_EQ(ShownText(end, 8, 22, 52), "");
}

TEST(StampTest, ProgressScrollsAfterTheLastRow) {
  CommandRig rig;
  rig.AddDrive('C');
  // Eleven files meet the ten rows 7 to 16, so the last one pushes the first out.
  for (char c = 'a'; c < 'a' + 11; ++c) rig.AddFile('C', std::string(1, c) + ".txt");
  rig.Run(5, Keys({"C", "*.*", Key::Enter, Key::Enter, "07/04/91", Key::Enter, "11:11", Key::Enter, " "}));

  const Screen& end = rig.device.atKey[rig.device.atKey.size() - 2];
  EXPECT_EQ(ShownText(end, 7, 23, 5), "B.TXT");  // A.TXT scrolled away
  EXPECT_EQ(ShownText(end, 16, 23, 5), "K.TXT");
  EXPECT_EQ(ShownText(end, 17, 22, 52), "");
  EXPECT_EQ(end.At(17, 30).attr, 0x22);  // the freed line in the work area's green
  EXPECT_EQ(end.At(6, 30).attr, 0x22);   // the work area's edge is untouched
  EXPECT_TRUE(rig.MenuShownAfter());
}
