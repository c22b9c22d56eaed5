#include "console/KeyDecoder.h"

#include <array>
#include <vector>

#include "console/Cp437.h"

namespace {

constexpr unsigned char Esc = 0x1B;
// Longest sequence worth waiting for; anything longer is noise.
constexpr std::size_t MaxSequence = 48;

// xterm's modifier parameter is 1 + these bits.
constexpr int ShiftBit = 1, AltBit = 2, CtrlBit = 4;

// The cursor and editing keys with their PC scan codes: plain (Shift gives
// the same), with Ctrl and with Alt.
enum EditKey { Up, Down, Right, Left, Home, End, PgUp, PgDn, Ins, Del };
// Indexed by EditKey, so the rows must keep the enum's order. Ctrl-Right is row 2, column 1: 116,
// delivered as -116.
constexpr int EditCodes[][3] = {
    {72, 141, 152}, {80, 145, 160}, {77, 116, 157}, {75, 115, 155}, {71, 119, 151},
    {79, 117, 159}, {73, 132, 153}, {81, 118, 161}, {82, 146, 162}, {83, 147, 163},
};

KeyCode EditKeyCode(EditKey key, int mods) {
  int column = (mods & AltBit) ? 2 : (mods & CtrlBit) ? 1 : 0;
  return static_cast<KeyCode>(-EditCodes[key][column]);
}

// F1..F12 with Alt, then Ctrl, then Shift taking precedence, as on the PC.
KeyCode FunctionKeyCode(int n, int mods) {
  if (n <= 10) {
    if (mods & AltBit) return Key::AltF(n);
    if (mods & CtrlBit) return Key::CtrlF(n);
    if (mods & ShiftBit) return Key::ShiftF(n);
    return Key::F(n);
  }
  // F11 and F12 have codes apart from the first ten, two for each modifier: Shift-F12 is 135 + 12
  // - 11 = 136, the negative of Key::ShiftF12.
  int base = (mods & AltBit) ? 139 : (mods & CtrlBit) ? 137 : (mods & ShiftBit) ? 135 : 133;
  return static_cast<KeyCode>(-(base + n - 11));
}

// The keys CSI and SS3 share, named by their final byte.
std::optional<KeyCode> LetterKey(unsigned char final, int mods) {
  switch (final) {
    case 'A': return EditKeyCode(Up, mods);
    case 'B': return EditKeyCode(Down, mods);
    case 'C': return EditKeyCode(Right, mods);
    case 'D': return EditKeyCode(Left, mods);
    case 'H': return EditKeyCode(Home, mods);
    case 'F': return EditKeyCode(End, mods);
    case 'P': case 'Q': case 'R': case 'S': return FunctionKeyCode(final - 'P' + 1, mods);
    default: return std::nullopt;
  }
}

struct Params {
  std::vector<int> values;  // -1 where a field is empty
  // An empty field and one past the end both give the fallback, so a sequence without modifiers
  // reads as 1, which is no bits.
  int Get(std::size_t i, int fallback) const {
    return i < values.size() && values[i] >= 0 ? values[i] : fallback;
  }
  // The modifier bits of field i (xterm: 1 + bits).
  int Mods(std::size_t i) const { return Get(i, 1) - 1; }
};

}  // namespace

// Any erase byte but 8 counts as 127, so ParseCharacter can take the other of the two for
// Ctrl-Backspace.
KeyDecoder::KeyDecoder(unsigned char eraseByte, bool utf8, Time escWait)
    : erase_(eraseByte == 8 ? 8 : 127), utf8_(utf8), escWait_(escWait) {}

KeyDecoder::Time KeyDecoder::EscWaitFrom(const char* escdelay) {
  if (escdelay == nullptr || *escdelay == '\0') return DefaultEscWait;
  long long ms = 0;
  for (const char* p = escdelay; *p; ++p) {
    if (*p < '0' || *p > '9') return DefaultEscWait;
    ms = ms * 10 + (*p - '0');
    // Checked at each digit, so a long number cannot overflow. Too large a value gives the
    // default, not the limit: 10000 is taken, 10001 gives 100.
    if (ms > LongestEscWait.count()) return DefaultEscWait;
  }
  return Time{ms};
}

void KeyDecoder::Feed(std::string_view bytes, Time now) {
  for (char c : bytes) pending_.push_back({static_cast<unsigned char>(c), now});
}

std::optional<KeyDecoder::Time> KeyDecoder::Deadline() const {
  if (pending_.empty()) return std::nullopt;
  return pending_.front().at + escWait_;
}

std::optional<KeyCode> KeyDecoder::Next(Time now) {
  while (!pending_.empty()) {
    Time first = pending_.front().at;
    // Counts the bytes that came within the wait of the first, which itself always counts. With a
    // wait of 100 ms, bytes at 0, 40 and 150 give 2.
    std::size_t avail = 0;
    while (avail < pending_.size() && pending_[avail].at - first <= escWait_) ++avail;
    Parsed parsed = Parse(avail);
    if (parsed.kind == Parsed::Incomplete) {
      // No more bytes can join once a later one already lies outside the window or the wait is
      // over; until then the sequence may still be completed.
      bool settled = avail < pending_.size() || now - first >= escWait_;
      if (!settled) return std::nullopt;
      if (At(0) == Esc && avail == 1) {
        pending_.pop_front();
        return Key::Esc;
      }
      // The rest of the sequence never came.
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(avail));
      continue;
    }
    // Takes off only what was parsed; the rest starts the next round. Key and Drop must have a
    // length of at least 1, or a drop would loop here forever.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(parsed.length));
    if (parsed.kind == Parsed::Key) return parsed.key;
  }
  return std::nullopt;
}

KeyDecoder::Parsed KeyDecoder::Parse(std::size_t avail) const {
  if (At(0) != Esc) return ParseCharacter(0, avail);
  if (avail < 2) return {Parsed::Incomplete};
  switch (At(1)) {
    case '[':
      return ParseCsi(avail);
    case 'O':
      return ParseSs3(avail);
    case '\t':  // the Linux console's Shift-Tab
      return {Parsed::Key, 2, Key::ShiftTab};
    case Esc:
      return {Parsed::Key, 1, Key::Esc};
    default:
      // Alt with a character key sends these bytes too, but no Alt-letter
      // does anything here: an Esc typed just before a letter must not
      // swallow both.
      return {Parsed::Key, 1, Key::Esc};
  }
}

namespace {

// A key reported by its character and modifiers (xterm's modifyOtherKeys,
// the kitty keyboard protocol).
std::optional<KeyCode> CharacterKey(int ch, int mods) {
  bool ctrl = mods & CtrlBit;
  switch (ch) {
    case 13:
      return ctrl ? Key::CtrlEnter : Key::Enter;
    case 9:
      return (mods & ShiftBit) ? Key::ShiftTab : Key::Tab;
    case 8:
    case 127:
      return ctrl ? Key::CtrlBackspace : Key::Backspace;
    case 27:
      return Key::Esc;
    default:
      break;
  }
  if (mods & AltBit) return std::nullopt;
  // Ctrl with 'c' is 99 & 0x1F = 3, the same code the plain control byte gives.
  if (ctrl && ((ch >= 'a' && ch <= 'z') || (ch >= '@' && ch <= '_')))
    return static_cast<KeyCode>(ch & 0x1F);
  if (ch >= 0 && ch < 0x20) return static_cast<KeyCode>(ch);
  int code = Cp437FromUnicode(static_cast<char32_t>(ch));
  if (code < 0) return std::nullopt;
  return static_cast<KeyCode>(code);
}

}  // namespace

KeyDecoder::Parsed KeyDecoder::ParseCsi(std::size_t avail) const {
  std::size_t i = 2;
  if (i < avail && At(i) == '[') {  // the Linux console's F1..F5: ESC [ [ A..E
    if (avail < 4) return {Parsed::Incomplete};
    unsigned char c = At(3);
    if (c >= 'A' && c <= 'E') return {Parsed::Key, 4, Key::F(c - 'A' + 1)};
    return {Parsed::Drop, 4};
  }
  Params params;
  bool privateMarker = false, intermediate = false;
  int field = -1;
  bool subField = false;
  for (;; ++i) {
    // Tested before the check for missing bytes, so an overlong run is dropped instead of waited
    // for.
    if (i >= MaxSequence) return {Parsed::Drop, i};
    if (i >= avail) return {Parsed::Incomplete};
    unsigned char c = At(i);
    if (c >= '0' && c <= '9' && !intermediate) {
      // The field stays -1 until a digit comes, which tells an empty field from 0. ESC [ 1 ; 5 A
      // gives the values 1 and 5, so the modifier bits are 4 and the key is Ctrl-Up, -141.
      if (!subField) field = (field < 0 ? 0 : field) * 10 + (c - '0');
      // The cap keeps the next multiplication by 10 within an int.
      if (field > 0xFFFFF) field = 0xFFFFF;
    } else if ((c == ';') && !intermediate) {
      params.values.push_back(field);
      field = -1;
      subField = false;
    } else if (c == ':' && !intermediate) {
      subField = true;  // kitty's alternate keys: only the first counts
    } else if (c >= '<' && c <= '?' && !intermediate) {
      privateMarker = true;
    } else if (c == '$' && !privateMarker && !intermediate) {
      // This test must precede the one for intermediate bytes, whose range includes $.
      break;  // rxvt's Shift-modified keys end in $
    } else if (c >= 0x20 && c <= 0x2F) {
      intermediate = true;
    } else if (c >= 0x40 && c <= 0x7E) {
      break;
    } else {
      // The length leaves out the byte at i, which is then read afresh: an Enter after ESC [ still
      // arrives as Enter.
      return {Parsed::Drop, i};  // not a sequence after all
    }
  }
  params.values.push_back(field);
  std::size_t length = i + 1;
  unsigned char final = At(i);
  Parsed drop{Parsed::Drop, length};
  // Dropped with the final byte included, so that no part of it shows up as typed characters.
  if (privateMarker || intermediate) return drop;
  auto key = [length](KeyCode k) { return Parsed{Parsed::Key, length, k}; };
  int mods = params.Mods(1);
  if (auto k = LetterKey(final, mods)) return key(*k);
  switch (final) {
    case 'Z': return key(Key::ShiftTab);
    case 'u': {
      auto k = CharacterKey(params.Get(0, -1), mods);
      return k ? key(*k) : drop;
    }
    case '~':
      break;
    // rxvt marks the modifiers by the final byte: ^ Ctrl, $ Shift, @ both.
    case '^':
      // Replaces the modifiers from the parameters: ESC [ 3 ^ is Ctrl-Del, -147.
      mods = CtrlBit;
      break;
    case '$':
      mods = ShiftBit;
      break;
    case '@':
      mods = CtrlBit | ShiftBit;
      break;
    default:
      return drop;
  }
  int number = params.Get(0, -1);
  switch (number) {
    case 1: case 7: return key(EditKeyCode(Home, mods));
    case 4: case 8: return key(EditKeyCode(End, mods));
    case 2: return key(EditKeyCode(Ins, mods));
    case 3: return key(EditKeyCode(Del, mods));
    case 5: return key(EditKeyCode(PgUp, mods));
    case 6: return key(EditKeyCode(PgDn, mods));
    case 27: {  // modifyOtherKeys: ESC [ 27 ; mods ; character ~
      // Here the character is the third field: ESC [ 27 ; 5 ; 13 ~ is Ctrl-Enter.
      auto k = CharacterKey(params.Get(2, -1), mods);
      return k ? key(*k) : drop;
    }
    default:
      break;
  }
  // F1..F12 are 11..15, 17..21, 23, 24.
  static constexpr std::array<int, 12> FunctionNumbers = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
  // The numbers skip 16 and 22, so the place in the table gives the key: 17 is at index 5, hence
  // F6.
  for (std::size_t n = 0; n < FunctionNumbers.size(); ++n)
    if (FunctionNumbers[n] == number) return key(FunctionKeyCode(static_cast<int>(n) + 1, mods));
  return drop;
}

KeyDecoder::Parsed KeyDecoder::ParseSs3(std::size_t avail) const {
  // ESC O final, possibly with a modifier before it (ESC O 5 P, ESC O 1;5P).
  Params params;
  int field = -1;
  std::size_t i = 2;
  for (;; ++i) {
    if (i >= MaxSequence) return {Parsed::Drop, i};
    if (i >= avail) return {Parsed::Incomplete};
    unsigned char c = At(i);
    if (c >= '0' && c <= '9') {
      field = (field < 0 ? 0 : field) * 10 + (c - '0');
      if (field > 0xFFFFF) field = 0xFFFFF;
    } else if (c == ';') {
      params.values.push_back(field);
      field = -1;
    } else if (c >= 0x40 && c <= 0x7E) {
      break;
    } else {
      return {Parsed::Drop, i};
    }
  }
  params.values.push_back(field);
  std::size_t length = i + 1;
  unsigned char final = At(i);
  // The modifier is the last field in both forms, so 5 and 1;5 each give Ctrl. With no digits the
  // field is -1 and falls back to no modifiers.
  int mods = params.Mods(params.values.size() - 1);
  auto key = [length](KeyCode k) { return Parsed{Parsed::Key, length, k}; };
  if (auto k = LetterKey(final, mods)) return key(*k);
  if (final == 'M') return key(Key::Enter);  // keypad Enter
  if (final == 'X') return key('=');
  // The keypad in application mode: ESC O j..y are * + , - . / 0..9.
  if (final >= 'j' && final <= 'y') return key(static_cast<KeyCode>(final - 'j' + '*'));
  return {Parsed::Drop, length};
}

KeyDecoder::Parsed KeyDecoder::ParseCharacter(std::size_t start, std::size_t avail) const {
  unsigned char b = At(start);
  auto key = [](std::size_t length, KeyCode k) { return Parsed{Parsed::Key, length, k}; };
  // Both backspace bytes must be caught before the ASCII test below, which would pass them on as
  // plain codes.
  if (b == erase_) return key(1, Key::Backspace);
  if (b == 8 || b == 127) return key(1, Key::CtrlBackspace);
  if (b == 0) return key(1, -3);  // Ctrl-@: no character, scan code 3
  if (b < 0x80) return key(1, static_cast<KeyCode>(b));
  char32_t ch = b;
  std::size_t length = 1;
  if (utf8_) {
    std::size_t need;
    char32_t least;
    // Each lead byte sets the length, its own payload bits and the least value that needs that
    // length. C3 A9 starts with 3 and becomes 3 << 6 | 0x29 = 0xE9.
    if (b >= 0xC2 && b <= 0xDF) need = 2, least = 0x80, ch = b & 0x1F;
    else if (b >= 0xE0 && b <= 0xEF) need = 3, least = 0x800, ch = b & 0x0F;
    else if (b >= 0xF0 && b <= 0xF4) need = 4, least = 0x10000, ch = b & 0x07;
    else return {Parsed::Drop, 1};
    for (length = 1; length < need; ++length) {
      if (start + length >= avail) return {Parsed::Incomplete};
      unsigned char c = At(start + length);
      // The byte that breaks the character is not counted, so it is read next on its own.
      if ((c & 0xC0) != 0x80) return {Parsed::Drop, length};
      ch = (ch << 6) | (c & 0x3F);
    }
    // Refuses overlong forms, surrogates and values beyond Unicode, all bytes at once.
    if (ch < least || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return {Parsed::Drop, length};
  }
  int code = Cp437FromUnicode(ch);
  if (code < 0) return {Parsed::Drop, length};
  return key(length, static_cast<KeyCode>(code));
}
