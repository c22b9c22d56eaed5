/*
 * Runs the whole program loop on a headless console: start-up, choosing from the menu, the
 * commands' return and the exit. The tests put small lambdas into a menu table that starts without
 * commands, queue keys, and then compare screen cells, sounds, status texts and program state. A
 * script ending in Esc or the Exit item lets the program finish and put things back. A script
 * without one stops at the menu by an exception, which leaves the main screen to be examined.
 */
#include "shell/MainMenu.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "shell/ErrorTrap.h"
#include "shell/StatusLine.h"
#include "support/MainMenuRig.h"
#include "support/ShellFakes.h"

namespace {

using Sound = HeadlessConsole::Sound;

// Numbered from 1 in the order of the menu, so item n stands on screen row 6 + n. The table itself
// counts from 0, hence the - 1 wherever an item is used as an index.
enum Item { Copy = 1, Move, DirList, DirTree, Stamp, Locate, ViewFile, DriveInfo, VolumeId };

class MainMenuTest : public ::testing::Test {
 protected:
  void Run(const std::string& tail = "") { RunProgram(rig.state, menu, tail); }
  // Runs until the menu waits for a key the script no longer has: the screen
  // is then the main screen as the user sees it.
  void RunToMenu(const std::string& tail = "") {
    // The throw is itself part of the check: a program that ended by itself would fail here.
    EXPECT_THROW(Run(tail), HeadlessConsole::ScriptRanDry);
  }
  // Returns a reference, so a test can assign its lambda; that has to happen before the run.
  std::function<void(ProgramState&)>& Command(Item item) { return menu[item - 1].command; }
  std::string Text(int row, int column, int length) const {
    return HeadlessConsole::Text(rig.console.screen, row, column, length);
  }
  int Attr(int row, int column) const { return rig.console.screen.At(row, column).attr; }
  int Char(int row, int column) const { return rig.console.screen.At(row, column).ch; }
  // Sounds without their times.
  std::vector<Sound> Sounds() const {
    // Works on a copy and sets the times to 0, as in the constants below, so that whole lists can
    // be compared with ==.
    std::vector<Sound> sounds = rig.device.sounds;
    for (Sound& s : sounds) s.at = 0;
    return sounds;
  }

  ShellRig rig;
  MenuTable menu = MenuWithoutCommands();
};

const Sound RisingSweep{Sound::Sweep, 600, 3250, 0, 0};
const Sound FallingSweep{Sound::Sweep, 3250, 600, 0, 0};
const Sound Low{Sound::Tone, 1000, 0, 1, 0};
const Sound High{Sound::Tone, 2000, 0, 1, 0};
const Sound Bell{Sound::Bell, 0, 0, 0, 0};

TEST_F(MainMenuTest, StartUpDrawsTheMainScreen) {
  RunToMenu();

  // Frame: double lines in light blue on black, dividers joined to the sides.
  EXPECT_EQ(Char(3, 6), 0xC9);
  EXPECT_EQ(Char(3, 75), 0xBB);
  EXPECT_EQ(Char(24, 6), 0xC8);
  EXPECT_EQ(Char(24, 75), 0xBC);
  EXPECT_EQ(Char(12, 6), 0xBA);
  EXPECT_EQ(Char(12, 75), 0xBA);
  for (int row : {5, 18, 20, 22}) {
    EXPECT_EQ(Char(row, 6), 0xCC) << row;
    EXPECT_EQ(Char(row, 40), 0xCD) << row;
    EXPECT_EQ(Char(row, 75), 0xB9) << row;
    EXPECT_EQ(Attr(row, 40), 0x09) << row;
  }
  EXPECT_EQ(Attr(3, 6), 0x09);
  EXPECT_EQ(Attr(24, 75), 0x09);
  EXPECT_EQ(Char(2, 6), ' ');
  EXPECT_EQ(Char(25, 6), ' ');

  // Title band, yellow on brown, the version right after the title's blank.
  EXPECT_EQ(Text(4, 7, 25), " Tamblin - Korvane v2.01 ");
  // The 25 characters read above reach column 31, but the band's colour ends at 30: the last blank
  // already has the colour 0x09.
  EXPECT_EQ(Attr(4, 7), 0x6E);
  EXPECT_EQ(Attr(4, 30), 0x6E);
  EXPECT_EQ(Attr(4, 31), 0x09);

  // Labels.
  EXPECT_EQ(Text(19, 8, 7), "Target:");
  EXPECT_EQ(Attr(19, 8), 0x0F);
  EXPECT_EQ(Text(21, 8, 7), "Source:");
  EXPECT_EQ(Attr(21, 8), 0x0B);
  EXPECT_EQ(Text(19, 16, 59), std::string(59, ' '));
  EXPECT_EQ(Attr(19, 16), 0x07);
  EXPECT_EQ(Attr(21, 74), 0x07);
  // The label's eight characters fill columns 7 to 14 and the 60 blanks run to 74. The label
  // colour goes one column past the text, to 15, and the message colour begins at 16.
  EXPECT_EQ(Text(23, 7, 68), " Status:" + std::string(60, ' '));
  EXPECT_EQ(Attr(23, 7), 0x4A);
  EXPECT_EQ(Attr(23, 15), 0x4A);
  EXPECT_EQ(Attr(23, 16), 0x4E);
  EXPECT_EQ(Attr(23, 74), 0x4E);
  EXPECT_EQ(Char(23, 75), 0xBA);

  // Menu box black on light grey, the bar black on magenta on Copy.
  EXPECT_EQ(Char(6, 7), 0xDA);
  EXPECT_EQ(Char(6, 20), 0xBF);
  EXPECT_EQ(Char(17, 7), 0xC0);
  EXPECT_EQ(Char(17, 20), 0xD9);
  EXPECT_EQ(Attr(6, 7), 0x70);
  EXPECT_EQ(Text(7, 8, 12), " Copy       ");
  // The bar covers the full inner width of the box, including the blanks on both sides of the
  // name.
  for (int col = 8; col <= 19; ++col) EXPECT_EQ(Attr(7, col), 0x50) << col;
  EXPECT_EQ(Text(15, 8, 12), " Volume ID  ");
  EXPECT_EQ(Text(16, 8, 12), " Exit       ");
  // The blank left of an unlit item has its foreground equal to its background; the item's own
  // colour begins at column 9.
  EXPECT_EQ(Attr(16, 8), 0x77);
  EXPECT_EQ(Attr(16, 9), 0x70);

  // Work area green and empty.
  EXPECT_EQ(rig.console.screen.At(6, 21), (Cell{' ', 0x22}));
  EXPECT_EQ(rig.console.screen.At(17, 74), (Cell{' ', 0x22}));

  EXPECT_FALSE(rig.console.screen.cursorVisible);
  EXPECT_EQ(rig.state.HomeDrive, "C:");
  // No falling sweep, since this run never reaches the exit.
  EXPECT_EQ(Sounds(), std::vector<Sound>{RisingSweep});
}

// A starting cursor down to row 23 gets the old screen back at exit; from row 24 on, the screen is
// left blank in attribute 7. The cursor's place returns in both cases.
struct StartCase {
  const char* name;
  int cursorRow;
  bool screenKept;
};

class ExitPutsBackTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(ExitPutsBackTest, TheScreenTheCursorAndTheDrive) {
  const StartCase& c = GetParam();
  ShellRig rig;
  Screen& screen = rig.console.screen;
  for (int i = 0; i < Screen::Rows * Screen::Cols; ++i) {
    // Neighbouring cells get different letters, so a screen put back one column off would not
    // compare equal.
    screen.Cells()[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>('A' + i % 26), 0x1F};
  }
  screen.cursorRow = c.cursorRow;
  screen.cursorCol = 33;
  screen.cursorVisible = true;
  const Screen before = screen;

  MenuTable menu = MenuWithoutCommands();
  // Leaves A: selected, so the final check on drive C shows that the exit restores the drive and
  // not merely that nobody changed it.
  menu[VolumeId - 1].command = [](ProgramState& state) { state.Dos.SelectDrive("A:"); };
  // Volume ID (Up twice from Copy) selects A:; then Esc ends the program.
  rig.device.PushKeys({Key::Up, Key::Up, Key::Enter, Key::Esc});
  RunProgram(rig.state, menu, "");

  if (c.screenKept) {
    EXPECT_TRUE(screen.Cells() == before.Cells());
  } else {
    for (const Cell& cell : screen.Cells()) EXPECT_EQ(cell, (Cell{' ', 7}));
  }
  EXPECT_EQ(screen.cursorRow, c.cursorRow);
  EXPECT_EQ(screen.cursorCol, 33);
  EXPECT_TRUE(screen.cursorVisible);
  EXPECT_EQ(rig.drives.CurrentDrive(), 'C');
  EXPECT_TRUE(rig.device.LastScreen().Cells() == screen.Cells());  // shown, not only modelled
}

INSTANTIATE_TEST_SUITE_P(Start, ExitPutsBackTest,
                         ::testing::Values(StartCase{"CursorHigh", 10, true},
                                           StartCase{"CursorOnRow23", 23, true},
                                           StartCase{"CursorOnRow24", 24, false},
                                           StartCase{"CursorOnRow25", 25, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SoundCase {
  const char* name;
  const char* tail;
  bool sweeps;
};

class NoSoundTest : public ::testing::TestWithParam<SoundCase> {};

// Right gives the two tones, 'q' the bell and Esc the exit. Those three sounds are expected with
// every tail; only the sweeps around them depend on it.
TEST_P(NoSoundTest, SilencesOnlyTheSweeps) {
  const SoundCase& c = GetParam();
  ShellRig rig;
  rig.device.PushKeys({Key::Right, 'q', Key::Esc});
  RunProgram(rig.state, MenuWithoutCommands(), c.tail);
  std::vector<Sound> sounds = rig.device.sounds;
  for (Sound& s : sounds) s.at = 0;
  std::vector<Sound> expected{Low, High, Bell};
  if (c.sweeps) {
    expected.insert(expected.begin(), RisingSweep);
    expected.push_back(FallingSweep);
  }
  EXPECT_EQ(sounds, expected);
}

// The word is found in any case and even inside another word, as in "/xNoSoundY". A blank within
// it or a missing last letter leaves the sweeps on.
INSTANTIATE_TEST_SUITE_P(Tails, NoSoundTest,
                         ::testing::Values(SoundCase{"Empty", "", true},
                                           SoundCase{"LowerCase", "nosound", false},
                                           SoundCase{"InsideAWord", "/xNoSoundY", false},
                                           SoundCase{"AfterOtherWords", "-d C:=. NOSOUND", false},
                                           SoundCase{"Broken", "NO SOUND", true},
                                           SoundCase{"Shorter", "NOSOUN", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainMenuTest, ExitItemEndsLikeEsc) {
  rig.device.PushKeys({Key::Up, Key::Enter});  // Up from Copy wraps to Exit
  Run();
  EXPECT_EQ(Sounds(), (std::vector<Sound>{RisingSweep, FallingSweep}));
  EXPECT_EQ(rig.device.KeysLeft(), 0u);
}

TEST_F(MainMenuTest, ArrowsAsideGiveTheTwoToneAndTheBarStartsOnCopyAgain) {
  // Left comes after two steps down and Right after one, and both bring the bar back to Copy. The
  // Down keys add no sound of their own.
  rig.device.PushKeys({Key::Down, Key::Down, Key::Left, Key::Down, Key::Right});
  RunToMenu();
  EXPECT_EQ(Sounds(), (std::vector<Sound>{RisingSweep, Low, High, Low, High}));
  EXPECT_EQ(Attr(7, 9), 0x50);
  EXPECT_EQ(Attr(8, 9), 0x70);
  EXPECT_EQ(Attr(9, 9), 0x70);
}

TEST_F(MainMenuTest, SpaceChoosesCopyAndLettersBeep) {
  int copies = 0;
  Command(Copy) = [&](ProgramState&) { ++copies; };
  // Letters do not choose an item, even where a name begins with them: 'c' and 'M' ring the bell,
  // and only the space runs the command.
  rig.device.PushKeys({'c', 'M', Key::Space});
  RunToMenu();
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(Sounds(), (std::vector<Sound>{RisingSweep, Bell, Bell}));
}

TEST_F(MainMenuTest, ACommandsLeftoversAreGoneWhenTheMenuReturns) {
  bool logClosed = false;
  bool ran = false;
  // Dirties the screen, the current drive, the command's tables and flags, the input rules and the
  // error trap, so that each check after the run can fail if the reset forgets something. A new
  // field that must not outlive a command belongs both here and in the checks below.
  Command(DirList) = [&](ProgramState& state) {
    ran = true;
    EXPECT_EQ(state.ErrorTrapEntry, TrapEntry::Full);
    EXPECT_EQ(Attr(9, 9), 0x50) << "the chosen item stays highlighted";
    Console& console = state.Console;
    WriteDirect(console, "SOME OUTPUT", 10, 30, 0x2F);
    WriteDirect(console, "C:\\TARGET", 19, 16, 0x0E);
    WriteDirect(console, "C:\\SOURCE\\FILE.TXT", 21, 16, 0x0B);
    state.Dos.SelectDrive("A:");
    state.Command.SubstitutionMode = state.Command.LocateMode = state.Command.NamesOnly = true;
    state.Command.TotalBytes = 1234;
    state.Command.NonDirectoryCount = 3;
    state.Command.ExclusionText = "OLD";
    state.Command.ErrorsEncountered = true;
    state.Command.PatternList.assign(500, "*.TXT");
    state.Command.DirectoryTable.assign(1, "\\");
    state.Command.ValidDriveList[0] = "A";
    state.Command.DriveList.assign(1, "C:");
    state.Command.FileTable.assign(1, {"FILE.TXT", 10, {1989, 3, 5, 9, 7}});
    state.Command.SourcePathList.assign(100, "C:\\");
    state.Command.BranchList.assign(1, "\\DOCS\\");
    state.AllowedChars = "0123456789:/";
    state.EmptyAllowed = true;
    state.OfferRetry = true;
    // Replaces the full trap that was armed when the command began; the menu must arm the full one
    // again.
    ArmQuietErrorTrap(state);
    // The writer reports through logClosed, which therefore has to outlive the run.
    state.Command.ErrorLog = std::make_unique<RecordingTextWriter>(logClosed);
  };
  rig.device.PushKeys({Key::Down, Key::Down, Key::Enter});
  RunToMenu();
  // Without this, a command that never ran would pass the checks below, as the state would simply
  // still be in its initial form.
  ASSERT_TRUE(ran);

  const ProgramState& s = rig.state;
  EXPECT_TRUE(logClosed);
  EXPECT_FALSE(s.Command.ErrorLog);
  EXPECT_EQ(rig.drives.CurrentDrive(), 'C');
  EXPECT_EQ(s.ErrorTrapEntry, TrapEntry::Full);
  EXPECT_FALSE(s.Command.SubstitutionMode || s.Command.LocateMode || s.Command.NamesOnly || s.EmptyAllowed || s.OfferRetry);
  EXPECT_EQ(s.Command.TotalBytes, 0);
  EXPECT_EQ(s.Command.NonDirectoryCount, 0);
  EXPECT_EQ(s.Command.ExclusionText, "");
  EXPECT_FALSE(s.Command.ErrorsEncountered);
  EXPECT_TRUE(s.Command.PatternList.empty());
  EXPECT_TRUE(s.Command.DirectoryTable.empty());
  EXPECT_EQ(s.Command.ValidDriveList[0], "");
  EXPECT_TRUE(s.Command.DriveList.empty());
  EXPECT_TRUE(s.Command.FileTable.empty());
  EXPECT_TRUE(s.Command.SourcePathList.empty());
  EXPECT_TRUE(s.Command.BranchList.empty());
  EXPECT_EQ(s.AllowedChars, DefaultAllowedChars);

  EXPECT_EQ(rig.console.screen.At(10, 30), (Cell{' ', 0x22}));
  EXPECT_EQ(Text(19, 16, 59), std::string(59, ' '));
  EXPECT_EQ(Text(21, 16, 59), std::string(59, ' '));
  EXPECT_EQ(Attr(19, 16), 0x07);
  EXPECT_EQ(Attr(21, 16), 0x07);
  // The bar is back on Copy in row 7, not on the item that was chosen in row 9.
  EXPECT_EQ(Attr(7, 9), 0x50);
  EXPECT_EQ(Attr(9, 9), 0x70);
}

TEST_F(MainMenuTest, ItemsWithoutACommandShowTheMenuAgain) {
  // The first Enter falls on Move. The bar then starts from Copy again, so the two Downs lead to
  // Dir List, which has no command either.
  rig.device.PushKeys({Key::Down, Key::Enter, Key::Down, Key::Down, Key::Enter});
  RunToMenu();
  EXPECT_EQ(Attr(7, 9), 0x50);
  EXPECT_EQ(Sounds(), std::vector<Sound>{RisingSweep});
}

TEST_F(MainMenuTest, AbandonedCommandsComeBackToTheMenu) {
  int steps = 0;
  Command(Copy) = [&](ProgramState& state) {
    ++steps;
    // Left filled when the exception is thrown; Move finds the table empty, so the clean-up also
    // follows an abandoned command.
    state.Command.FileTable.resize(7);
    throw CommandAbandoned{};
  };
  Command(Move) = [&](ProgramState& state) {
    ++steps;
    EXPECT_TRUE(state.Command.FileTable.empty());
    ReadField(state, 8, 43);  // Enter on the empty field abandons
    ADD_FAILURE() << "the command went on after an abandon";
  };
  // Enter runs Copy, Down and Enter run Move from the bar's new start, the next Enter abandons its
  // field, and Esc ends the program.
  rig.device.PushKeys({Key::Enter, Key::Down, Key::Enter, Key::Enter, Key::Esc});
  Run();
  EXPECT_EQ(steps, 2);
  EXPECT_EQ(rig.device.KeysLeft(), 0u);
}

TEST_F(MainMenuTest, UnretriedErrorClosesTheLogAndTheMenuCarriesOn) {
  bool logClosed = false;
  Command(Copy) = [&](ProgramState& state) {
    state.Command.ErrorLog = std::make_unique<RecordingTextWriter>(logClosed);
    // OfferRetry is not set, so the error is reported without a question and the Esc in the script
    // still reaches the menu.
    Trapped(state, [] { throw DeviceError(DosError::WriteLocked); });
  };
  rig.device.PushKeys({Key::Enter, Key::Esc});
  Run();
  EXPECT_TRUE(logClosed);
  // The status line is blank at first, shows the error, and is blank again once the menu is back.
  EXPECT_EQ(rig.device.StatusTexts(),
            (std::vector<std::string>{"", "Error in execution.  Error code is  70", ""}));
}

TEST_F(MainMenuTest, DeviceErrorOutsideATrappedStepIsReportedWithoutRetry) {
  Command(Copy) = [](ProgramState&) { throw DeviceError(DosError::DiskNotReady); };
  // A retry question would swallow the Esc and run the script dry.
  rig.device.PushKeys({Key::Enter, Key::Esc});
  Run();
  EXPECT_EQ(rig.device.StatusTexts().back(), "");
  const auto texts = rig.device.StatusTexts();
  // Searched for anywhere in the list, because the error text is no longer the last one: the menu
  // has blanked the line since.
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Disk not ready."), texts.end());
}

}  // namespace
