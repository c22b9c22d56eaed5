#include "console/KeyDecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::chrono_literals;
using Time = KeyDecoder::Time;

namespace {

// Every key the bytes give when they all come at once and nothing follows.
std::vector<KeyCode> Decode(const std::string& bytes, unsigned char erase = 127, bool utf8 = true) {
  KeyDecoder decoder(erase, utf8);
  decoder.Feed(bytes, Time{1000});
  std::vector<KeyCode> keys;
  while (auto key = decoder.Next(Time{1000})) keys.push_back(*key);
  while (auto key = decoder.Next(Time{5000})) keys.push_back(*key);
  EXPECT_FALSE(decoder.Holding()) << "bytes left over";
  return keys;
}

struct Case {
  const char* name;
  std::string bytes;
  std::vector<KeyCode> keys;
};

const std::vector<Case> Cases = {
    {"backspace is the erase byte", "\x7f", {Key::Backspace}},
    {"ctrl-backspace is the other one", "\x08", {Key::CtrlBackspace}},
    {"enter", "\r", {Key::Enter}},
    {"ctrl-j", "\n", {10}},
    {"tab", "\t", {Key::Tab}},
    {"ctrl-c is a key", "\x03", {Key::CtrlC}},
    {"ctrl-a", "\x01", {Key::CtrlA}},
    {"printable ascii", "aZ ~", {'a', 'Z', ' ', '~'}},
    {"ctrl-enter modifyOtherKeys", "\x1b[27;5;13~", {Key::CtrlEnter}},
    {"ctrl-enter kitty", "\x1b[13;5u", {Key::CtrlEnter}},
    {"ctrl-backspace kitty", "\x1b[127;5u", {Key::CtrlBackspace}},
    {"plain enter kitty", "\x1b[13u", {Key::Enter}},
    {"shift-tab", "\x1b[Z", {Key::ShiftTab}},
    {"shift-tab linux console", "\x1b\t", {Key::ShiftTab}},
    {"arrows csi", "\x1b[A\x1b[B\x1b[C\x1b[D", {Key::Up, Key::Down, Key::Right, Key::Left}},
    {"arrows ss3", "\x1bOA\x1bOB\x1bOC\x1bOD", {Key::Up, Key::Down, Key::Right, Key::Left}},
    {"shift-arrow is the arrow", "\x1b[1;2A", {Key::Up}},
    {"ctrl-left", "\x1b[1;5D", {-115}},
    {"home forms", "\x1b[H\x1bOH\x1b[1~\x1b[7~", {Key::Home, Key::Home, Key::Home, Key::Home}},
    {"end forms", "\x1b[F\x1bOF\x1b[4~\x1b[8~", {Key::End, Key::End, Key::End, Key::End}},
    {"editing keys", "\x1b[5~\x1b[6~\x1b[2~\x1b[3~", {Key::PgUp, Key::PgDn, Key::Ins, Key::Del}},
    {"ctrl-home ctrl-end", "\x1b[1;5H\x1b[1;5F", {Key::CtrlHome, Key::CtrlEnd}},
    {"f1 forms", "\x1bOP\x1b[11~\x1b[[A\x1b[P", {Key::F1, Key::F1, Key::F1, Key::F1}},
    {"f2 f3 f4", "\x1bOQ\x1bOR\x1bOS", {Key::F(2), Key::F(3), Key::F(4)}},
    {"f5 to f10", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
     {Key::F(5), Key::F(6), Key::F(7), Key::F(8), Key::F(9), Key::F(10)}},
    {"modified f1", "\x1b[1;2P\x1b[1;5P\x1b[1;3P", {Key::ShiftF(1), Key::CtrlF(1), Key::AltF(1)}},
    {"modified f5 f10", "\x1b[15;5~\x1b[21;3~\x1b[21;2~", {Key::CtrlF(5), Key::AltF(10), Key::ShiftF(10)}},
    {"alt wins over ctrl", "\x1b[1;7Q", {Key::AltF(2)}},
    {"rxvt ctrl and shift", "\x1b[7^\x1b[8^\x1b[11^\x1b[12$", {Key::CtrlHome, Key::CtrlEnd, Key::CtrlF(1), Key::ShiftF(2)}},
    {"old xterm ss3 modifier", "\x1bO5P", {Key::CtrlF(1)}},
    {"keypad application mode", "\x1bOM\x1bOp\x1bOy\x1bOk", {Key::Enter, '0', '9', '+'}},
    {"utf-8 of a code page character", "\xc3\xa9\xe2\x96\x91\xc2\xa0", {0x82, 0xB0, 0xFF}},
    {"utf-8 beyond the code page is ignored", "\xe2\x82\xacx", {'x'}},
    {"broken utf-8 is ignored", "\xc3(\xff", {'('}},
    {"unknown sequences are ignored", "\x1b[99~a\x1b[?1;2cb\x1b[200~c", {'a', 'b', 'c'}},
    {"alt with a key is ignored", "\x1bxq", {'q'}},
    {"esc esc", "\x1b\x1b", {Key::Esc, Key::Esc}},
    {"lone esc at the end", "q\x1b", {'q', Key::Esc}},
    {"sequences back to back", "\x1b[A\x1b[Bq\x1bOP", {Key::Up, Key::Down, 'q', Key::F1}},
};

TEST(KeyDecoderTest, TableOfSequences) {
  for (const Case& c : Cases) EXPECT_EQ(Decode(c.bytes), c.keys) << c.name;
}

TEST(KeyDecoderTest, BackspaceFollowsTheEraseByte) {
  EXPECT_EQ(Decode("\x08\x7f", 8), (std::vector<KeyCode>{Key::Backspace, Key::CtrlBackspace}));
  EXPECT_EQ(Decode("\x08\x7f", 127), (std::vector<KeyCode>{Key::CtrlBackspace, Key::Backspace}));
}

TEST(KeyDecoderTest, WithoutUtf8BytesAreLatin1) {
  EXPECT_EQ(Decode("\xe9\xa0", 127, false), (std::vector<KeyCode>{0x82, 0xFF}));
}

TEST(KeyDecoderTest, LoneEscWaitsForItsTimeout) {
  KeyDecoder decoder;
  decoder.Feed("\x1b", Time{100});
  EXPECT_EQ(decoder.Next(Time{110}), std::nullopt);
  EXPECT_EQ(decoder.Deadline(), Time{125});
  EXPECT_EQ(decoder.Next(Time{125}), Key::Esc);
  EXPECT_FALSE(decoder.Holding());
}

TEST(KeyDecoderTest, SequenceSplitWithinTheTimeoutIsOneKey) {
  KeyDecoder decoder;
  decoder.Feed("\x1b", Time{100});
  EXPECT_EQ(decoder.Next(Time{105}), std::nullopt);
  decoder.Feed("[1;5", Time{110});
  EXPECT_EQ(decoder.Next(Time{110}), std::nullopt);
  decoder.Feed("H", Time{120});
  EXPECT_EQ(decoder.Next(Time{200}), Key::CtrlHome);
  // A UTF-8 character in two reads, too.
  decoder.Feed("\xc3", Time{300});
  EXPECT_EQ(decoder.Next(Time{300}), std::nullopt);
  decoder.Feed("\xa9", Time{310});
  EXPECT_EQ(decoder.Next(Time{310}), 0x82);
}

TEST(KeyDecoderTest, BytesAfterTheTimeoutAreNewKeys) {
  // Esc, then "[A" typed later: three keys, not an arrow.
  KeyDecoder decoder;
  decoder.Feed("\x1b", Time{100});
  decoder.Feed("[A", Time{140});
  EXPECT_EQ(decoder.Next(Time{140}), Key::Esc);
  EXPECT_EQ(decoder.Next(Time{140}), '[');
  EXPECT_EQ(decoder.Next(Time{140}), 'A');
}

TEST(KeyDecoderTest, UnfinishedSequenceIsDroppedAfterTheTimeout) {
  KeyDecoder decoder;
  decoder.Feed("\x1b[1;5", Time{100});
  EXPECT_EQ(decoder.Next(Time{124}), std::nullopt);
  EXPECT_EQ(decoder.Next(Time{125}), std::nullopt);
  EXPECT_FALSE(decoder.Holding());
  decoder.Feed("x", Time{130});
  EXPECT_EQ(decoder.Next(Time{130}), 'x');
}

}  // namespace
