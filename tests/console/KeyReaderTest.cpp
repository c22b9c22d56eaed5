/*
 * Queues keys in a headless device and reads them back through ReadKeyCode and AskYesNo. F12 and
 * Shift-F12 are diskette keys: depending on the scope in force they run the console's
 * disketteKeyAction, wait for a later read, or come back as plain keys.
 */
#include "console/KeyReader.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include "console/HeadlessConsole.h"
#include "console/YesNo.h"
#include "drive/StopRequest.h"

namespace {

TEST(KeyReaderTest, ReadsKeysInOrderAndBeepsWithTheBell) {
  HeadlessConsole device;
  Console console(device);
  device.PushKeys({Key::Right, Key::CtrlBackspace, Key::CtrlC});
  EXPECT_EQ(ReadKeyCode(console), -77);
  EXPECT_EQ(ReadKeyCode(console), 127);
  EXPECT_EQ(ReadKeyCode(console), 3);
  // An empty queue throws instead of waiting, so a test that reads one key too many fails and does
  // not hang.
  EXPECT_THROW(ReadKeyCode(console), HeadlessConsole::ScriptRanDry);

  Beep(console);
  PlayTone(console, 440, 2);
  // Fatal on purpose: the lines below index both entries.
  ASSERT_EQ(device.sounds.size(), 2u);
  EXPECT_EQ(device.sounds[0].kind, HeadlessConsole::Sound::Bell);
  EXPECT_EQ(device.sounds[1].kind, HeadlessConsole::Sound::Tone);
  EXPECT_EQ(device.sounds[1].hz, 440);
  EXPECT_EQ(device.sounds[1].ticks, 2);
}

TEST(KeyReaderTest, KeysAsCharacters) {
  struct Case { KeyCode key; char ch; };
  const Case cases[] = {
      {'a', 'a'}, {Key::Enter, '\r'}, {Key::Esc, '\x1b'}, {255, '\xff'},
      {Key::Up, '\0'}, {Key::F(10), '\0'}, {Key::AltF(10), '\0'},
  };
  // Keys with no character of their own, such as arrows and function keys, give NUL; codes up to
  // 255 keep their byte.
  for (const Case& c : cases) EXPECT_EQ(KeyCharacter(c.key), c.ch) << c.key;
}

TEST(KeyReaderTest, DisketteKeysActWaitOrPassAndThoseThatWaitActAtTheNextReadWhereTheyAct) {
  HeadlessConsole device;
  Console console(device);
  std::vector<KeyCode> acted;
  console.disketteKeyAction = [&](KeyCode key) { acted.push_back(key); };
  device.PushKeys({Key::F12, 'a', Key::ShiftF12, 'b'});
  EXPECT_EQ(ReadKeyCode(console), 'a');  // acted on, not returned
  EXPECT_EQ(acted, std::vector<KeyCode>{Key::F12});
  {
    DisketteKeyScope field(console, Console::DisketteKeys::Defer);
    // The read passes over Shift-F12 and returns 'b', but the key is remembered for later.
    EXPECT_EQ(ReadKeyCode(console), 'b');
  }
  // Where they are an answer they pass as plain keys; held back anywhere
  // else (a transfer), a yes/no question passes over no diskette key.
  {
    DisketteKeyScope transfer(console, Console::DisketteKeys::Defer);
    {
      DisketteKeyScope prompt(console, Console::DisketteKeys::Pass);
      device.PushKey(Key::F12);
      EXPECT_EQ(ReadKeyCode(console), Key::F12);
    }
    device.PushKeys({Key::F12, 'c', 'n'});
    // F12 is held back by the outer scope, 'c' is no answer and is skipped, and 'n' comes back as
    // a capital.
    EXPECT_EQ(AskYesNo(console), 'N');
    EXPECT_EQ(acted.size(), 1u);
  }
  // Leaving both scopes has not run the action; that takes a read outside them.
  EXPECT_EQ(acted.size(), 1u);
  device.PushKey('e');
  // By the time 'e' is returned, both held keys have acted, in the order they were pressed.
  EXPECT_EQ(ReadKeyCode(console), 'e');
  EXPECT_EQ(acted, (std::vector<KeyCode>{Key::F12, Key::ShiftF12, Key::F12}));
}

TEST(KeyReaderTest, AnActionThatThrowsLeavesTheReadNotTheProgram) {
  // A stop request during the change's message unwinds from the read; a
  // scope's end never acts, so nothing throws out of a destructor.
  HeadlessConsole device;
  Console console(device);
  console.disketteKeyAction = [](KeyCode) { throw StopRequested{SIGTERM}; };
  device.PushKeys({Key::F12, 'a', 'b'});
  {
    DisketteKeyScope field(console, Console::DisketteKeys::Defer);
    EXPECT_EQ(ReadKeyCode(console), 'a');
  }
  EXPECT_THROW(ReadKeyCode(console), StopRequested);
  // The action threw before 'b' was taken from the queue, so 'b' is still there. The held F12 is
  // used up and does not throw a second time.
  EXPECT_EQ(ReadKeyCode(console), 'b');
}

}  // namespace
