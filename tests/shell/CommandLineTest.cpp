/*
 * Checks the command line parser from both sides: good lines by the fields of the result, bad ones
 * by the text and exit status the user would get. Parse puts a program name in front and calls
 * ParseCommandLine; Refusal wraps Parse and turns a StartupError into its reported text. A table
 * of faulty lines goes through Refusal, followed by a line with one drive too many.
 */
#include "shell/CommandLine.h"

#include <gtest/gtest.h>

#include <sstream>

#include "drive/StartupError.h"
#include "shell/ProgramEnd.h"

namespace {

// The list is taken by value because the program name goes in at index 0, where argv[0] stands;
// the caller's list stays as it was.
CommandLine Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "korvane");
  return ParseCommandLine(static_cast<int>(args.size()), args.data());
}

// What standard error is told of a bad line, with the exit status; empty
// where the line is taken.
std::string Refusal(const std::vector<const char*>& args, int& status) {
  try {
    Parse(args);
  } catch (const StartupError& failure) {
    std::ostringstream err;
    status = ReportStartupError(failure, err);
    return err.str();
  }
  // status is left untouched on this path, so callers set it to 0 first and a taken line can't
  // pass for status 2.
  return {};
}

TEST(CommandLineTest, GoodLines) {
  std::optional<CommandLine> line = Parse(
      {"-d", "c:=/srv/files", "-dA:=/media/usb,removable,label=Backup", "--printer", "|lpr -P x", "nosound"});
  ASSERT_EQ(line->drives.size(), 2u);
  EXPECT_EQ(line->drives[0].letter, 'C');
  EXPECT_EQ(line->drives[0].path, "/srv/files");
  EXPECT_TRUE(line->drives[0].options.empty());
  EXPECT_EQ(line->drives[1].letter, 'A');
  EXPECT_EQ(line->drives[1].path, "/media/usb");
  EXPECT_EQ(line->drives[1].options, (std::vector<std::string>{"removable", "label=Backup"}));
  EXPECT_EQ(line->printer, "|lpr -P x");
  // The tail joins the arguments with single spaces, without the program name and without quotes
  // round the printer command.
  EXPECT_EQ(line->tail, "-d c:=/srv/files -dA:=/media/usb,removable,label=Backup --printer |lpr -P x nosound");
  EXPECT_FALSE(line->dosLimits);

  line = Parse({"--printer=out.prn", "--help", "--version", "-d", "B:=disk##.img,format=720K,readonly,first=3"});
  EXPECT_TRUE(line->help);
  EXPECT_TRUE(line->version);
  EXPECT_EQ(line->printer, "out.prn");
  EXPECT_EQ(line->drives[0].options, (std::vector<std::string>{"format=720K", "readonly", "first=3"}));

  line = Parse({"-d", "C:=/home/NoSound"});
  EXPECT_EQ(line->drives[0].path, "/home/NoSound");
  EXPECT_TRUE(Parse({}).drives.empty());

  line = Parse({"--dos-limits", "-d", "C:=/srv"});
  EXPECT_TRUE(line->dosLimits);
  EXPECT_NE(HelpText().find("--dos-limits"), std::string::npos);
  EXPECT_NE(HelpText().find("+ (main keyboard or keypad) a branch"), std::string::npos);
}

TEST(CommandLineTest, BadLinesSayWhatIsWrongInOneLine) {
  struct Case {
    std::vector<const char*> args;
    const char* says;
  };
  const std::vector<Case> cases = {
      {{"-d"}, "needs a value"},
      {{"-d", "C=/x"}, "drive letter"},
      {{"-d", "1:=/x"}, "drive letter"},
      {{"-d", "C:="}, "no path"},
      {{"-d", "C:=/x,fast"}, "unknown option \"fast\""},
      {{"-d", "C:=/x,"}, "unknown option"},
      {{"-d", "C:=/x,readonly=yes"}, "unknown option"},
      {{"-d", "C:=/x,label"}, "unknown option"},
      {{"-d", "C:=/x", "-d", "c:=/y"}, "given twice"},
      {{"--printer"}, "needs a value"},
      {{"--printer=", "-d", "C:=/x"}, "--printer"},
      {{"--printer", "|"}, "--printer"},
      {{"--printer", "a", "--printer", "b"}, "twice"},
      {{"--colour"}, "unknown argument"},
      {{"hello"}, "unknown argument"},
  };
  for (const Case& c : cases) {
    int status = 0;
    const std::string told = Refusal(c.args, status);
    EXPECT_EQ(told.rfind("korvane: ", 0), 0u) << c.args[0] << ": " << told;
    EXPECT_NE(told.find(c.says), std::string::npos) << told;
    // The first line break must be the last character, which makes it one line. An empty text
    // would pass here, as size() - 1 wraps to npos; the prefix check above rules it out.
    EXPECT_EQ(told.find('\n'), told.size() - 1) << told;
    EXPECT_EQ(status, 2) << told;
  }

  std::vector<std::string> texts;
  // A to P is 16 different letters, one more than the limit, so no letter is given twice and only
  // the count is wrong.
  for (char letter = 'A'; letter <= 'P'; ++letter) texts.push_back(std::string(1, letter) + ":=/x");
  std::vector<const char*> args;
  // Pointers are taken only once texts is full, since a push_back that grows it would move the
  // strings and leave earlier c_str() results dangling.
  for (const std::string& text : texts) {
    args.push_back("-d");
    args.push_back(text.c_str());
  }
  int status = 0;
  EXPECT_EQ(Refusal(args, status), "korvane: at most 15 drives\n");
  EXPECT_EQ(status, 2);
}

}  // namespace
