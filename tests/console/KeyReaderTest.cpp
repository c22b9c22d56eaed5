#include "console/KeyReader.h"

#include <gtest/gtest.h>

#include "console/HeadlessConsole.h"

namespace {

TEST(KeyReaderTest, ReadsKeysInOrderAndBeepsWithTheBell) {
  HeadlessConsole device;
  Console console(device);
  device.PushKeys({Key::Right, Key::CtrlBackspace, Key::CtrlC});
  EXPECT_EQ(ReadKeyCode(console), -77);
  EXPECT_EQ(ReadKeyCode(console), 127);
  EXPECT_EQ(ReadKeyCode(console), 3);
  EXPECT_THROW(ReadKeyCode(console), HeadlessConsole::ScriptRanDry);

  Beep(console);
  PlayTone(console, 440, 2);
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
  for (const Case& c : cases) EXPECT_EQ(KeyCharacter(c.key), c.ch) << c.key;
}

}  // namespace
