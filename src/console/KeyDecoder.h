#pragma once
#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string_view>

#include "console/KeyCode.h"

// Turns what a terminal sends into key presses. The result depends only on
// the bytes and the times they came at: the bytes of one sequence must all
// come within the Esc wait of its first byte, which is how a lone Esc is told
// from the start of a sequence. Sequences it does not know are dropped.
class KeyDecoder {
 public:
  // Milliseconds on any steady clock.
  using Time = std::chrono::milliseconds;
  // Long enough for a sequence split over a slow link, short enough not to
  // feel slow on Esc; ncurses programs take the same from ESCDELAY.
  static constexpr Time DefaultEscWait{100};
  static constexpr Time LongestEscWait{10000};

  // eraseByte is what the terminal sends for Backspace (its termios VERASE;
  // 8 or 127). Beyond ASCII, characters come as UTF-8 or, without it, as
  // Latin-1 bytes.
  explicit KeyDecoder(unsigned char eraseByte = 127, bool utf8 = true, Time escWait = DefaultEscWait);

  // The Esc wait an ESCDELAY value asks for (whole milliseconds, 0 up to
  // LongestEscWait); the default for a missing or malformed one.
  static Time EscWaitFrom(const char* escdelay);

  void Feed(std::string_view bytes, Time now);
  // The next key settled at `now`, if any.
  std::optional<KeyCode> Next(Time now);
  // While bytes wait for the rest of their sequence: the moment time alone
  // settles them.
  std::optional<Time> Deadline() const;
  bool Holding() const { return !pending_.empty(); }

 private:
  struct Parsed {
    enum Kind { Key, Drop, Incomplete } kind;
    std::size_t length = 0;
    KeyCode key = 0;
  };
  Parsed Parse(std::size_t avail) const;
  Parsed ParseCsi(std::size_t avail) const;
  Parsed ParseSs3(std::size_t avail) const;
  Parsed ParseCharacter(std::size_t start, std::size_t avail) const;
  unsigned char At(std::size_t i) const { return pending_[i].value; }

  struct Byte {
    unsigned char value;
    Time at;
  };
  std::deque<Byte> pending_;
  unsigned char erase_;
  bool utf8_;
  Time escWait_;
};
