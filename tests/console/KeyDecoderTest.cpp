/*
 * Feeds byte strings with made-up times to a decoder and compares the keys it gives back. The
 * plain table goes through Decode, where all bytes arrive at one moment; the timed table spreads
 * them over several arrivals to check how long an unfinished sequence is held. Time is passed in
 * by the caller, so no test sleeps. Both ways drain Next until it gives nothing and then check
 * that no bytes are still held.
 */
#include "console/KeyDecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
using Time = KeyDecoder::Time;

namespace {

// Every key the bytes give when they all come at once and nothing follows.
std::vector<KeyCode> Decode(const std::string& bytes, unsigned char erase = 127, bool utf8 = true) {
  KeyDecoder decoder(erase, utf8);
  // The first drain, at the moment of arrival, takes what is already certain; the second, four
  // seconds later, settles what was waiting for more bytes. For "q\x1b" the held Esc comes out at
  // the latest in the second.
  decoder.Feed(bytes, Time{1000});
  std::vector<KeyCode> keys;
  while (auto key = decoder.Next(Time{1000})) keys.push_back(*key);
  while (auto key = decoder.Next(Time{5000})) keys.push_back(*key);
  EXPECT_FALSE(decoder.Holding()) << "bytes left over";
  return keys;
}

// A row of the untimed table. The bytes are built from a C literal, so a NUL inside one would cut
// the sequence short.
struct Case {
  const char* name;
  std::string bytes;
  std::vector<KeyCode> keys;
};

// The modifier in a sequence is 1 plus Shift 1, Alt 2 and Ctrl 4: 5 is Ctrl alone, and 7 is Alt
// with Ctrl, which gives the Alt key. UTF-8 c3 a9 is an e with acute accent, 0x82 in the code
// page. Literals such as "\x1b" "d" are split because a hex escape takes every hex digit that
// follows, and the d would become part of the number.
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
    // The diskette keys: xterm's (terminfo kf12 and kf24) and rxvt's Shift form.
    {"f12 shift-f12", "\x1b[24~\x1b[24;2~\x1b[24$", {Key::F12, Key::ShiftF12, Key::ShiftF12}},
    {"alt wins over ctrl", "\x1b[1;7Q", {Key::AltF(2)}},
    {"rxvt ctrl and shift", "\x1b[7^\x1b[8^\x1b[11^\x1b[12$", {Key::CtrlHome, Key::CtrlEnd, Key::CtrlF(1), Key::ShiftF(2)}},
    {"old xterm ss3 modifier", "\x1bO5P", {Key::CtrlF(1)}},
    {"keypad application mode", "\x1bOM\x1bOp\x1bOy\x1bOk", {Key::Enter, '0', '9', '+'}},
    {"utf-8 of a code page character", "\xc3\xa9\xe2\x96\x91\xc2\xa0", {0x82, 0xB0, 0xFF}},
    {"utf-8 beyond the code page is ignored", "\xe2\x82\xacx", {'x'}},
    {"broken utf-8 is ignored", "\xc3(\xff", {'('}},
    {"unknown sequences are ignored", "\x1b[99~a\x1b[?1;2cb\x1b[200~c", {'a', 'b', 'c'}},
    // No Alt-letter is bound: the bytes are an Esc typed just before the key.
    {"esc then a letter in one read", "\x1b" "d", {Key::Esc, 'd'}},
    {"esc then a digit, a blank, enter", "\x1b" "5\x1b \x1b\r", {Key::Esc, '5', Key::Esc, ' ', Key::Esc, Key::Enter}},
    {"esc then a code page character", "\x1b\xc3\xa9", {Key::Esc, 0x82}},
    {"esc esc", "\x1b\x1b", {Key::Esc, Key::Esc}},
    {"lone esc at the end", "q\x1b", {'q', Key::Esc}},
    {"sequences back to back", "\x1b[A\x1b[Bq\x1bOP", {Key::Up, Key::Down, 'q', Key::F1}},
};

TEST(KeyDecoderTest, TableOfSequences) {
  for (const Case& c : Cases) EXPECT_EQ(Decode(c.bytes), c.keys) << c.name;
}

TEST(KeyDecoderTest, BackspaceFollowsTheEraseByte) {
  // The erase byte decides which of 8 and 127 is Backspace; the other becomes Ctrl-Backspace, so
  // the same two bytes give swapped keys.
  EXPECT_EQ(Decode("\x08\x7f", 8), (std::vector<KeyCode>{Key::Backspace, Key::CtrlBackspace}));
  EXPECT_EQ(Decode("\x08\x7f", 127), (std::vector<KeyCode>{Key::CtrlBackspace, Key::Backspace}));
}

TEST(KeyDecoderTest, WithoutUtf8BytesAreLatin1) {
  // Each byte is a character of its own here: e9 maps to 0x82, and a0, the no-break space, to
  // 0xFF. With UTF-8 on, neither byte would be a whole character.
  EXPECT_EQ(Decode("\xe9\xa0", 127, false), (std::vector<KeyCode>{0x82, 0xFF}));
}

// Bytes as they come over a link, with their times; the keys are read at
// every arrival and once more long after the last.
struct Arrival {
  // A point on the clock that Feed and Next use, not the gap since the arrival before.
  int at;  // ms
  std::string bytes;
};
struct TimedCase {
  const char* name;
  int escWait;  // ms
  std::vector<Arrival> arrivals;
  std::vector<KeyCode> keys;
};

// With a wait of 100, an Esc at 100 has its deadline at 200. Bytes at 200 still join it, bytes at
// 201 come too late and are read as plain keys. An unfinished "\x1b[1;5" past its deadline is
// dropped whole, leaving only the x. With a wait of 0, a sequence is recognised only when it comes
// in one read. Key::F1 - 4 is F5, as function key codes run downwards.
const std::vector<TimedCase> TimedCases = {
    {"lone esc", 100, {{100, "\x1b"}}, {Key::Esc}},
    {"arrow split 90 ms apart", 100, {{100, "\x1b"}, {190, "[A"}}, {Key::Up}},
    {"arrow split at the very wait", 100, {{100, "\x1b["}, {200, "B"}}, {Key::Down}},
    {"arrow split past the wait", 100, {{100, "\x1b"}, {201, "[A"}}, {Key::Esc, '[', 'A'}},
    {"f5 in three pieces", 100, {{100, "\x1b["}, {150, "15"}, {199, "~"}}, {Key::F1 - 4}},
    {"ctrl-home in pieces", 100, {{100, "\x1b"}, {110, "[1;5"}, {120, "H"}}, {Key::CtrlHome}},
    {"utf-8 character in two reads", 100, {{300, "\xc3"}, {310, "\xa9"}}, {0x82}},
    {"unfinished sequence dropped", 100, {{100, "\x1b[1;5"}, {230, "x"}}, {'x'}},
    {"a short wait splits a slow arrow", 25, {{100, "\x1b"}, {140, "[A"}}, {Key::Esc, '[', 'A'}},
    {"a long wait joins a very slow arrow", 500, {{100, "\x1b"}, {550, "[C"}}, {Key::Right}},
    {"no wait: one read is one key", 0, {{100, "\x1b[D"}}, {Key::Left}},
    {"no wait: esc alone at once", 0, {{100, "\x1b"}, {101, "[D"}}, {Key::Esc, '[', 'D'}},
};

TEST(KeyDecoderTest, TimedArrivalsTable) {
  for (const TimedCase& c : TimedCases) {
    KeyDecoder decoder(127, true, Time{c.escWait});
    std::vector<KeyCode> keys;
    for (const Arrival& a : c.arrivals) {
      // Feed comes before Next at the same time, which is what lets bytes arriving exactly at the
      // deadline still join. Nothing is drained between two arrivals, so for the pair 100 and 201
      // the decoder has to notice from the times alone that the Esc had already expired.
      decoder.Feed(a.bytes, Time{a.at});
      while (auto key = decoder.Next(Time{a.at})) keys.push_back(*key);
    }
    while (auto key = decoder.Next(Time{100000})) keys.push_back(*key);
    EXPECT_EQ(keys, c.keys) << c.name;
    EXPECT_FALSE(decoder.Holding()) << c.name;
  }
}

TEST(KeyDecoderTest, LoneEscSettlesExactlyAtItsDeadline) {
  KeyDecoder decoder;
  // A decoder built without arguments waits 100 ms, hence the deadline at 200. The deadline itself
  // counts as expired: nothing at 199, Esc at 200.
  decoder.Feed("\x1b", Time{100});
  EXPECT_EQ(decoder.Deadline(), Time{200});
  EXPECT_EQ(decoder.Next(Time{199}), std::nullopt);
  EXPECT_EQ(decoder.Next(Time{200}), Key::Esc);
  EXPECT_FALSE(decoder.Holding());
}

TEST(KeyDecoderTest, EscWaitFromEscdelay) {
  // A value counts only if the whole text is digits and lies from 0 to 10000; anything else gives
  // the default of 100. Too large a value is not cut to the limit: 10001 gives 100, not 10000. A
  // sign, a leading blank or a unit after the number is refused too.
  const std::vector<std::pair<const char*, int>> cases = {
      {nullptr, 100}, {"", 100}, {"25", 25}, {"0", 0}, {"1000", 1000}, {"10000", 10000},
      {"10001", 100}, {"99999999999999999999", 100}, {"-5", 100}, {"50ms", 100}, {" 50", 100}, {"abc", 100}};
  for (const auto& [text, ms] : cases) {
    // The null row needs its own text, as streaming a null char pointer is undefined.
    EXPECT_EQ(KeyDecoder::EscWaitFrom(text), Time{ms}) << (text ? text : "(unset)");
  }
}

}  // namespace
