// Esc typed during a Copy or Move: the question after the file (or within a
// large one), what Yes and No leave behind, and Esc at the diskette prompt.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "support/ImageFixture.h"
#include "support/TransferRig.h"

namespace {

namespace fs = std::filesystem;

// The tests call this twice with the same arguments, once to make a source and once to check its
// copy, so PatternBytes must give the same bytes again for the same size and seed.
std::string Bytes(std::size_t size, unsigned seed) {
  const std::vector<std::uint8_t> bytes = PatternBytes(size, seed);
  return std::string(bytes.begin(), bytes.end());
}

// Binary mode keeps every byte as stored. A file that can't be opened reads as an empty string, so
// a missing copy compares unequal to the non-empty content the tests expect.
std::string HostText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int Count(const std::vector<std::string>& texts, const std::string& text) {
  return static_cast<int>(std::count(texts.begin(), texts.end(), text));
}

// Gives -1 when the event is absent, which is the result the tests look for: they use it to show
// that a create or a commit did not happen.
std::ptrdiff_t IndexOf(const std::vector<std::string>& events, const std::string& event) {
  const auto it = std::find(events.begin(), events.end(), event);
  return it == events.end() ? -1 : it - events.begin();
}

// Everything in a host directory, hidden names included.
std::vector<std::string> Entries(const fs::path& directory) {
  // The iterator gives no fixed order, so callers should test for emptiness or sort first. It
  // throws if the directory itself is missing, so a lost target can't pass as an empty one.
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// Count compares whole strings, so this has to match the status line letter for letter, spelling
// included.
const char* const FullReport = "Errors encountered. See Korvane.err for explaination.";
const char* const Stopped = "Stopped by the user.";

std::string Question(bool move) { return move ? "Stop the Move? [y/n]" : "Stop the Copy? [y/n]"; }

}  // namespace

TEST(TransferEscTest, BetweenFilesTheQuestionComesAfterTheFileAndYesEndsTheRunWithTheLogLine) {
  const std::string names[] = {"BIG.DAT", "MID.DAT", "SMALL.DAT"};  // the table's order, largest first
  const std::size_t sizes[] = {300000, 200000, 40000};
  const struct {
    const char* name;
    bool move;
    const char* typedAfter;  // the commit after which Esc is typed
    std::string answer;      // empty: no question
    // Files go in table order, so a count of n means the first n names. In the second case 2 means
    // BIG.DAT and MID.DAT are on D and gone from C, while SMALL.DAT is still only on C.
    int copied;              // files on the target afterwards
  } cases[] = {
      {"Copy, yes after the first file", false, "commit D:\\BIG.DAT", "y", 1},
      {"Move, yes after the second file", true, "commit D:\\MID.DAT", "y", 2},
      {"Copy, no goes on", false, "commit D:\\BIG.DAT", "n", 3},
      {"Move, no goes on", true, "commit D:\\MID.DAT", "n", 3},
      {"Copy, Esc during the last file has nothing to stop", false, "commit D:\\SMALL.DAT", "", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TransferRig rig;
    rig.AddHostDrive('H');
    rig.AddHostDrive('C');
    rig.AddHostDrive('D');
    for (int i = 0; i < 3; ++i) rig.AddFile('C', names[i], Bytes(sizes[i], i));
    // Has to be set before Run, since the keys are typed from inside the transfer, at the commit
    // of the chosen file. The lambda holds references to c and rig, which both live to the end of
    // this pass.
    rig.onEvent = [&](const std::string& event) {
      if (event != c.typedAfter) return;
      // Pressed twice: one question all the same.
      rig.device.TypeKey(Key::Esc);
      rig.device.TypeKey(Key::Esc);
    };
    Answers answers;
    answers.target = "D";
    answers.estimate = "";
    // An empty answer adds no key here, which suits the case where no question may come.
    for (char key : c.answer) answers.after.push_back(key);
    rig.Run(c.move ? 2 : 1, DialogueKeys(answers));  // every key used: no Esc left for the menu

    const std::vector<std::string> texts = rig.StatusTexts();
    EXPECT_EQ(Count(texts, Question(c.move)), c.answer.empty() ? 0 : 1);
    EXPECT_EQ(Count(texts, Question(!c.move)), 0);
    const std::vector<std::string> log = rig.LogLines();
    const bool stopped = c.answer == "y";
    // One line is there in either outcome and a stop adds the second. This is an ASSERT because
    // log[1] is read next.
    ASSERT_EQ(log.size(), stopped ? 2u : 1u) << rig.Log();
    if (stopped) {
      EXPECT_EQ(log[1], Stopped);
    }
    EXPECT_EQ(Count(texts, FullReport), stopped ? 1 : 0);
    EXPECT_TRUE(rig.MenuShownAfter());

    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(names[i]);
      const bool copied = i < c.copied;
      EXPECT_EQ(fs::exists(rig.Root('D') / names[i]), copied);
      if (copied) {
        // Compared inside EXPECT_TRUE so that a mismatch doesn't print hundreds of thousands of
        // raw bytes.
        EXPECT_TRUE(HostText(rig.Root('D') / names[i]) == Bytes(sizes[i], i));
      }
      // A Move gives up exactly the sources whose copies are there.
      EXPECT_EQ(fs::exists(rig.Root('C') / names[i]), !(c.move && copied));
    }
    // The stopped cases have copied at 1 or 2, so names[c.copied] is the first file not
    // transferred and stays within the three names.
    if (stopped) {
      // The question came before the next file was begun, and the target
      // was flushed after the last file it got.
      EXPECT_EQ(IndexOf(rig.events, "create D:\\" + names[c.copied]), -1);
      EXPECT_EQ(rig.EventsOn('D').back(), "flush D");
      // "Stopped by the user." was on disk, whole, when the report showed,
      // before the run's summary.
      EXPECT_EQ(rig.LogLines().back(), Stopped);
      EXPECT_NE(rig.LogSummary(), "");
    }
  }
}

TEST(TransferEscTest, WithinALargeFileTheQuestionComesWithin1MiBAndYesLeavesNoPartialTarget) {
  constexpr std::size_t Size = 8 << 20;
  // Esc comes at 3 MiB and the question by 4 MiB at the latest, so at least half of the 8 MiB file
  // is still to be written when the answer is given.
  constexpr std::uint64_t TypedAt = 3 << 20;
  const struct {
    const char* name;
    bool image;  // a FAT16 image as the target, else a host folder
    bool move;
    char answer;
  } cases[] = {
      {"Copy onto a FAT16 image, yes", true, false, 'y'},
      {"Copy onto a host folder, yes", false, false, 'y'},
      {"Move onto a host folder, yes", false, true, 'y'},
      {"Copy onto a FAT16 image, no: the file goes on to its end", true, false, 'n'},
      {"Move onto a host folder, no", false, true, 'n'},
  };
  const std::string content = Bytes(Size, 7);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TransferRig rig;
    rig.AddHostDrive('H');
    rig.AddHostDrive('C');
    const fs::path image = rig.temp / "fixed.img";
    if (c.image) {
      // The size is given in blocks of 1 KiB: 20480 of them make 20 MiB, room enough for the 8 MiB
      // file.
      ASSERT_EQ(RunTool("mkfs.fat -F 16 -C " + ShellQuote(image.string()) + " 20480").status, 0);
      rig.AddImage('D', image);
    } else {
      rig.AddHostDrive('D');
    }
    rig.AddFile('C', "BIG.DAT", content);
    // Declared within the loop so that each case starts from zero. The two hooks share them:
    // onWrite keeps the running byte count, and onKeyWait copies it when the question is up.
    std::uint64_t written = 0, writtenAtQuestion = 0;
    std::string progressAfterNo;
    // Waits for a key with other text on the status line are passed over. If the question never
    // shows, writtenAtQuestion stays 0 and the ASSERT after Run fails.
    rig.device.onKeyWait = [&](const Screen& screen) {
      if (ShownText(screen, 23, 16, 59) == Question(c.move)) writtenAtQuestion = written;
    };
    // The typed flag lives in the lambda itself, hence mutable. Without it each write past 3 MiB
    // would type another Esc.
    rig.Watched('D').onWrite = [&, typed = false](const std::string&, std::uint64_t bytes) mutable {
      if (!typed && bytes >= TypedAt) {
        rig.device.TypeKey(Key::Esc);
        typed = true;
      }
      written = bytes;
      // The first write after the answer No shows what the status line went back to.
      if (writtenAtQuestion != 0 && progressAfterNo.empty()) progressAfterNo = ShownText(rig.console.screen, 23, 16, 40);
    };
    Answers answers;
    answers.target = "D";
    answers.estimate = "";
    answers.after = {static_cast<KeyCode>(c.answer)};
    rig.Run(c.move ? 2 : 1, DialogueKeys(answers));

    ASSERT_GE(writtenAtQuestion, TypedAt);
    // The allowed range is 3145728 to 4194304 bytes. Esc is typed at the first write that reaches
    // 3 MiB, so any overshoot of that write counts against the 1 MiB too.
    EXPECT_LE(writtenAtQuestion, TypedAt + (1 << 20));
    const std::vector<std::string> log = rig.LogLines();
    if (c.answer == 'y') {
      ASSERT_EQ(log.size(), 2u) << rig.Log();
      EXPECT_EQ(log[1], Stopped);
      EXPECT_EQ(Count(rig.StatusTexts(), FullReport), 1);
      EXPECT_EQ(IndexOf(rig.events, "commit D:\\BIG.DAT"), -1);
      if (c.image) {
        // Two separate checks: the file system must be consistent after the abandoned file, and
        // the directory must list nothing.
        const ToolResult check = CheckImage(image.string());
        EXPECT_EQ(check.status, 0) << check.output;
        EXPECT_TRUE(Mdir(image.string()).empty());
      } else {
        // Not under its name, nor under the name it was being written under.
        EXPECT_TRUE(Entries(rig.Root('D')).empty());
      }
      EXPECT_EQ(HostText(rig.Root('C') / "BIG.DAT"), content) << "the source stays";
    } else {
      EXPECT_EQ(log.size(), 1u) << rig.Log();
      EXPECT_EQ(progressAfterNo, std::string(c.move ? "Move" : "Copy") + " in progress.  File 1 of 1");
      // Continued where it stood: one file made, written once, whole.
      EXPECT_EQ(rig.CreatedOn('D').size(), 1u);
      EXPECT_EQ(written, Size);
      if (c.image) {
        EXPECT_EQ(CheckImage(image.string()).status, 0);
        const std::optional<std::vector<std::uint8_t>> copy = Mtype(image.string(), "::/BIG.DAT");
        // Stops here if the file couldn't be read from the image, since the next line dereferences
        // the optional.
        ASSERT_TRUE(copy);
        EXPECT_TRUE(std::string(copy->begin(), copy->end()) == content);
      } else {
        EXPECT_TRUE(HostText(rig.Root('D') / "BIG.DAT") == content);
      }
      // After No the transfer completes, so a Move has removed its source and a Copy has kept it.
      EXPECT_EQ(fs::exists(rig.Root('C') / "BIG.DAT"), !c.move);
    }
  }
}

TEST(TransferEscTest, EscAtTheDiskettePromptEndsTheTransferAsQDoes) {
  std::vector<std::vector<std::string>> outcomes;
  for (const KeyCode key : {KeyCode{'q'}, Key::Esc}) {
    SCOPED_TRACE(key == Key::Esc ? "Esc" : "q");
    TransferRig rig;
    rig.AddHostDrive('H');
    rig.AddHostDrive('C');
    rig.AddImageSet('A', "360K");
    rig.AddFile('C', "BIG.DAT", Bytes(300000, 1));
    // A 360K diskette has at most 368640 bytes. BIG.DAT takes 300000 and leaves under 70000, so
    // MID.DAT can't fit and the prompt for diskette 2 must come.
    rig.AddFile('C', "MID.DAT", Bytes(200000, 2));
    Answers answers;
    // No key is typed during the copying, so this one is read by the diskette prompt itself.
    answers.after = {key};
    rig.Run(1, DialogueKeys(answers));

    EXPECT_EQ(Count(rig.StatusTexts(), "Diskette 1 is full. Insert diskette 2  or [Q]uit."), 1);
    // Quitting at the prompt adds no "Stopped by the user." line, unlike Yes to the question.
    EXPECT_EQ(rig.LogLines().size(), 1u) << rig.Log();
    EXPECT_EQ(Count(rig.StatusTexts(), FullReport), 0);
    EXPECT_TRUE(rig.MenuShownAfter());
    EXPECT_FALSE(fs::exists(rig.Member('A', 2)));
    const ToolResult check = CheckImage(rig.Member('A', 1).string());
    EXPECT_EQ(check.status, 0) << check.output;
    outcomes.push_back(rig.events);
  }
  // The whole event sequences must agree, q first and Esc second. The loop uses only EXPECT
  // checks, so a failed one still leaves both entries filled.
  EXPECT_EQ(outcomes[0], outcomes[1]);
  EXPECT_EQ(outcomes[1].back(), "flush A");
}

TEST(TransferEscTest, EscTypedDuringTheLastFileOfADisketteIsAskedAboutBeforeThePrompt) {
  for (const char answer : {'y', 'n'}) {
    SCOPED_TRACE(answer);
    TransferRig rig;
    rig.AddHostDrive('H');
    rig.AddHostDrive('C');
    rig.AddImageSet('A', "360K");
    rig.AddFile('C', "BIG.DAT", Bytes(300000, 1));
    rig.AddFile('C', "MID.DAT", Bytes(200000, 2));
    rig.onEvent = [&](const std::string& event) {
      // BIG.DAT is the last file that fits on diskette 1, so at this commit both the question and
      // the prompt for the next diskette are due.
      if (event == "commit A:\\BIG.DAT") rig.device.TypeKey(Key::Esc);
    };
    Answers answers;
    answers.after = {static_cast<KeyCode>(answer)};
    // After No the diskette prompt still needs its own key, and space is neither q nor Esc, so the
    // run goes on. After Yes there is no prompt, hence no second key.
    if (answer == 'n') answers.after.push_back(' ');  // the second diskette
    rig.Run(1, DialogueKeys(answers));

    const std::vector<std::string> texts = rig.StatusTexts();
    const auto question = std::find(texts.begin(), texts.end(), Question(false));
    const auto prompt = std::find(texts.begin(), texts.end(), "Diskette 1 is full. Insert diskette 2  or [Q]uit.");
    ASSERT_NE(question, texts.end());
    if (answer == 'y') {
      EXPECT_EQ(prompt, texts.end());
      EXPECT_EQ(rig.LogLines().back(), Stopped);
    } else {
      // Both iterators point into texts, so the smaller one was shown first.
      EXPECT_LT(question, prompt);
      EXPECT_EQ(rig.LogLines().size(), 1u);
      EXPECT_TRUE(fs::exists(rig.Member('A', 2)));
    }
  }
}

TEST(TransferEscTest, OtherKeysTypedDuringTheCopyWaitForTheNextPrompt) {
  TransferRig rig;
  rig.AddHostDrive('H');
  rig.AddHostDrive('C');
  rig.AddImageSet('A', "360K");
  rig.AddFile('C', "BIG.DAT", Bytes(300000, 1));
  rig.AddFile('C', "MID.DAT", Bytes(200000, 2));
  rig.Watched('A').onWrite = [&, typed = false](const std::string&, std::uint64_t written) mutable {
    // Typed once, a third of the way into BIG.DAT, well before the diskette is full, so the key
    // has to be kept through the rest of the copying.
    if (typed || written < 100000) return;
    rig.device.TypeKey('x');
    typed = true;
  };
  rig.Run(1, DialogueKeys(Answers{}));  // nothing for the diskette prompt: the x answers it

  // Exactly one change of diskette shows that the early x was taken as the answer to go on.
  EXPECT_EQ(std::count(rig.events.begin(), rig.events.end(), "next medium A"), 1);
  EXPECT_TRUE(fs::exists(rig.Member('A', 2)));
  EXPECT_EQ(Count(rig.StatusTexts(), Question(false)), 0);
  EXPECT_EQ(rig.LogLines().size(), 1u);
}
