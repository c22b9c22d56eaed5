/*
 * Writes a backup catalogue as tab-separated text, reads it back strictly, and answers which files
 * it lists whole. The text is a first line naming the set, a column header, one line per stored
 * part, and an end line with the row count and a SHA-256 sum of all before it. Reading checks the
 * frame and the sum before it looks at a row, and accepts names and numbers in one spelling only.
 * The queries at the end join the parts of a path and test that they cover the file without a gap.
 * Writer, size calculation and reader share one layout and must change together.
 */
#include "transfer/Catalogue.h"

#include <charconv>
#include <cstdio>
#include <map>

#include "drive/Sha256.h"

namespace {

constexpr std::string_view LineEnd = "\r\n";
// The leading blank parts it from the version and the closing one from the time; the reader finds
// the version by searching for this whole text.
constexpr std::string_view Title = " backup catalogue, ";
constexpr std::string_view Header =
    "diskette\tpart\tparts\toffset\tsize\tmodified\tsha256\twhole_size\twhole_sha256\tverified\tstored\tpath";
constexpr std::string_view EndMark = "end\t";
constexpr std::size_t SumDigits = 64;
// Must equal the number of columns in Header and of the fields RowLine writes.
constexpr int RowFields = 12;

// The length of the valid UTF-8 sequence at text[i], 0 where there is none.
std::size_t Utf8Length(std::string_view text, std::size_t i) {
  // Goes through unsigned char because a plain char may be signed, and bytes from 0x80 up would
  // then compare as negative.
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  // 0xC0 and 0xC1 are left out as lead bytes, since they could only begin overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  // The length is tested first, so a sequence cut off at the end of the text is refused before its
  // second byte is read.
  if (i + length > text.size() || byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return length;
}

void AppendEscaped(std::string& out, unsigned char byte) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  out += '%';
  out += Hex[byte >> 4];
  out += Hex[byte & 15];
}

// Keeps valid UTF-8 as it is and writes control characters, '%' and stray bytes as %XX. A tab or
// line end in a name therefore cannot be taken for the end of a field or row, and a name of
// arbitrary bytes can still be recovered. "50%" becomes "50%25".
std::string Escaped(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const unsigned char lead = static_cast<unsigned char>(name[i]);
    const std::size_t length = Utf8Length(name, i);
    // The last case is U+0080 to U+009F, encoded as 0xC2 and a byte below 0xA0. Length 2
    // guarantees that the second byte exists.
    const bool control = lead < 0x20 || lead == 0x7F || lead == '%' ||
                         (length == 2 && lead == 0xC2 && static_cast<unsigned char>(name[i + 1]) < 0xA0);
    if (length == 0 || control) {
      // A C1 control is two bytes, each written escaped.
      const std::size_t count = length == 0 ? 1 : length;
      for (std::size_t k = 0; k < count; ++k) AppendEscaped(out, static_cast<unsigned char>(name[i + k]));
      i += count;
    } else {
      out.append(name.substr(i, length));
      i += length;
    }
  }
  return out;
}

// Lower-case digits give -1 like any other character, because AppendEscaped writes upper case
// only.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The name a field holds; nullopt unless it is written exactly as Escaped
// writes it, so one name has one spelling.
std::optional<std::string> Unescaped(std::string_view field) {
  std::string name;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '%') {
      name += field[i];
      continue;
    }
    // Two characters must follow the '%': in "%4" the index i + 2 is already the size, while "%25"
    // just fits.
    if (i + 2 >= field.size()) return std::nullopt;
    const int high = HexValue(field[i + 1]), low = HexValue(field[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    name += static_cast<char>(high * 16 + low);
    i += 2;
  }
  // Writing the name again exposes needless escapes: "%41" decodes to "A", which Escaped leaves as
  // "A", so the field is refused. A raw control character in the field fails the same way.
  if (Escaped(name) != field) return std::nullopt;
  return name;
}

// A path below the target directory: names between single backslashes, none
// of them "." or ".." and none holding "/" or NUL, which would lead a restore
// out of its directory.
bool IsRelativePath(std::string_view path) {
  if (path.empty()) return false;
  std::size_t start = 0;
  while (true) {
    // Without a further backslash the name runs to the end of the path. A leading, doubled or
    // trailing backslash yields an empty name, which is refused below.
    const std::size_t end = std::min(path.find('\\', start), path.size());
    const std::string_view name = path.substr(start, end - start);
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
      return false;
    if (end == path.size()) return true;
    start = end + 1;
  }
}

std::string TimeText(const DosTime& t) {
  // The remainders limit the digits of the fields, which keeps the text within the buffer. An
  // ordinary time such as 2005-03-07 09:05:00 takes the 19 characters ReadTime insists on.
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year % 10000, t.month % 100, t.day % 100,
                t.hour % 100, t.minute % 100, t.second % 100);
  return text;
}

std::string FirstLine(const Catalogue& c) {
  char set[24];
  // Zero-padded to 16 lower-case hex digits, the only form ReadFirstLine accepts: 255 is written
  // as 00000000000000ff.
  std::snprintf(set, sizeof set, "%016llx", static_cast<unsigned long long>(c.SetId));
  std::string line = c.Program + ' ' + c.Version + std::string(Title) + TimeText(c.Started) + ", set " + set +
                     ", diskette " + std::to_string(c.Diskette);
  // A catalogue that continues gets no suffix; the reader recognises that state by nothing
  // following the diskette number.
  if (c.State == CatalogueState::Complete) line += ", last of " + std::to_string(c.DisketteCount);
  if (c.State == CatalogueState::Stopped) line += ", stopped";
  return line;
}

std::string RowLine(const CatalogueRow& r) {
  std::string line;
  // Puts a tab after the field, so the path, which comes last, is appended without it: ReadRow
  // refuses a line that ends in a tab.
  const auto field = [&](std::string_view text) {
    line += text;
    line += '\t';
  };
  field(std::to_string(r.Diskette));
  field(std::to_string(r.Part));
  field(std::to_string(r.Parts));
  field(std::to_string(r.Offset));
  field(std::to_string(r.Size));
  field(TimeText(r.Modified));
  field(r.Sha256);
  field(std::to_string(r.WholeSize));
  field(r.WholeSha256);
  field(r.Verified ? "yes" : "no");
  field(Escaped(r.Stored));
  line += Escaped(r.Path);
  return line;
}

std::string EndLine(std::size_t rows, std::string_view sum) {
  return std::string(EndMark) + std::to_string(rows) + '\t' + std::string(sum);
}

// --- reading ---

// Reads its text from the front, field by field.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}
  bool Done() const { return text_.empty(); }
  bool Skip(std::string_view expected) {
    // A mismatch leaves the text untouched, so a caller can try one wording after another from the
    // same place.
    if (!text_.starts_with(expected)) return false;
    text_.remove_prefix(expected.size());
    return true;
  }
  // Up to the separator (or the end where it is absent), the separator taken.
  std::string_view Upto(char separator) {
    const std::size_t end = std::min(text_.find(separator), text_.size());
    const std::string_view part = text_.substr(0, end);
    // A separator that ends the text and a missing one both leave nothing behind; a caller that
    // must tell them apart has to look at the text itself.
    text_.remove_prefix(end == text_.size() ? end : end + 1);
    return part;
  }
  std::string_view Rest() const { return text_; }

 private:
  // Only a view: the text being read must outlive the cursor and the parts it hands out.
  std::string_view text_;
};

// Accepts plain decimal digits in one spelling: "0" and "10" pass, "", "+1" and "07" do not.
// Twenty digits are enough for the largest 64-bit value, and from_chars refuses what does not fit
// the type. The value may already have been changed when the answer is false, for instance by a
// number below the least.
template <typename Number>
bool ReadNumber(std::string_view text, Number& value, Number least = 0) {
  if (text.empty() || text.size() > 20 || (text.size() > 1 && text[0] == '0')) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value >= least;
}

bool ReadTwo(std::string_view text, int& value, int least, int most) {
  if (text.size() != 2 || text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9') return false;
  value = (text[0] - '0') * 10 + (text[1] - '0');
  return value >= least && value <= most;
}

bool ReadTime(std::string_view text, DosTime& t) {
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':')
    return false;
  // The year is read as two pairs: "2005" gives 20 and 5, hence 20 * 100 + 5.
  int century = 0, year = 0;
  if (!ReadTwo(text.substr(0, 2), century, 0, 99) || !ReadTwo(text.substr(2, 2), year, 0, 99)) return false;
  t.year = century * 100 + year;
  // A leap second reaches the run's start from the clock.
  return ReadTwo(text.substr(5, 2), t.month, 1, 12) && ReadTwo(text.substr(8, 2), t.day, 1, 31) &&
         ReadTwo(text.substr(11, 2), t.hour, 0, 23) && ReadTwo(text.substr(14, 2), t.minute, 0, 59) &&
         ReadTwo(text.substr(17, 2), t.second, 0, 60);
}

bool IsLowerHex(std::string_view text, std::size_t digits) {
  if (text.size() != digits) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

bool IsSum(std::string_view text) { return IsLowerHex(text, SumDigits); }

bool IsWord(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return false;
  return true;
}

// Takes the line apart in the order FirstLine writes it. Fields of c are filled on the way, so
// after a false answer c may be partly set and is not to be used.
bool ReadFirstLine(std::string_view line, Catalogue& c) {
  Cursor in(line);
  const std::string_view program = in.Upto(' ');
  const std::size_t title = in.Rest().find(Title);
  if (!IsWord(program) || title == std::string_view::npos) return false;
  // The version is what stands between the blank after the program and the title. IsWord refuses
  // blanks in it, so extra words before the title fail.
  const std::string_view version = in.Rest().substr(0, title);
  if (!IsWord(version)) return false;
  c.Program = program;
  c.Version = version;
  in.Skip(version);
  in.Skip(Title);
  if (!ReadTime(in.Upto(','), c.Started) || !in.Skip(" set ")) return false;
  const std::string_view set = in.Upto(',');
  if (!IsLowerHex(set, 16)) return false;
  // The result needs no check: exactly 16 hex digits have been established, and they make 64 bits
  // at most.
  std::from_chars(set.data(), set.data() + set.size(), c.SetId, 16);
  // Upto also takes the comma after the number, so the state shows in what is left: nothing, "
  // stopped" or " last of " with a count.
  if (!in.Skip(" diskette ") || !ReadNumber(in.Upto(','), c.Diskette, 1)) return false;
  if (in.Done()) {
    c.State = CatalogueState::Continues;
  } else if (in.Skip(" stopped")) {
    c.State = CatalogueState::Stopped;
  } else if (in.Skip(" last of ") && ReadNumber(in.Rest(), c.DisketteCount, 1)) {
    c.State = CatalogueState::Complete;
    return true;
  } else {
    return false;
  }
  return in.Done();
}

// Splits the line into its columns, checks the form of all of them, then what they mean together.
// The part's size is compared with what remains after its offset, not added to it, so large
// numbers cannot wrap: with a whole size of 100 and an offset of 60, a size of 50 exceeds the
// remaining 40 and the row is refused.
bool ReadRow(std::string_view line, CatalogueRow& r) {
  Cursor in(line);
  std::string_view f[RowFields];
  for (int i = 0; i < RowFields; ++i) {
    // Catches a line with too few columns, and one whose path is empty. An empty column in the
    // middle gets through here, as the stored name may be empty.
    if (in.Done()) return false;
    f[i] = in.Upto('\t');
  }
  // Text left over means too many columns. A single tab after the path leaves nothing over, hence
  // the separate test for it.
  if (!in.Done() || line.ends_with('\t')) return false;
  std::optional<std::string> stored = Unescaped(f[10]), path = Unescaped(f[11]);
  if (!ReadNumber(f[0], r.Diskette, 1) || !ReadNumber(f[1], r.Part, 1) || !ReadNumber(f[2], r.Parts, 1) ||
      !ReadNumber(f[3], r.Offset) || !ReadNumber(f[4], r.Size) || !ReadTime(f[5], r.Modified) || !IsSum(f[6]) ||
      !ReadNumber(f[7], r.WholeSize) || !IsSum(f[8]) || (f[9] != "yes" && f[9] != "no") || !stored || !path)
    return false;
  r.Sha256 = f[6];
  r.WholeSha256 = f[8];
  r.Verified = f[9] == "yes";
  r.Stored = std::move(*stored);
  r.Path = std::move(*path);
  if (!IsRelativePath(r.Path) || (!r.Stored.empty() && !IsRelativePath(r.Stored))) return false;
  // The part lies inside its file, and a file of one part is that part.
  if (r.Part > r.Parts || r.Offset > r.WholeSize || r.Size > r.WholeSize - r.Offset) return false;
  if (r.Parts == 1 && (r.Offset != 0 || r.Size != r.WholeSize || r.Sha256 != r.WholeSha256)) return false;
  return true;
}

CatalogueReading Fault(CatalogueFault fault, std::size_t line = 0) {
  CatalogueReading reading;
  reading.Fault = fault;
  reading.Line = line;
  return reading;
}

// Compares what two rows say about the whole file. Part number, offset, and the part's own size
// and sum are expected to differ and are not looked at.
bool SamePart(const CatalogueRow& a, const CatalogueRow& b) {
  return a.Parts == b.Parts && a.WholeSize == b.WholeSize && a.WholeSha256 == b.WholeSha256 &&
         a.Modified == b.Modified;
}

}  // namespace

std::string CatalogueText(const Catalogue& catalogue) {
  std::string text = FirstLine(catalogue);
  text += LineEnd;
  text += Header;
  text += LineEnd;
  for (const CatalogueRow& row : catalogue.Rows) {
    text += RowLine(row);
    text += LineEnd;
  }
  // The sum covers everything so far, the line end before the end line included; ParseCatalogue
  // hashes the same stretch, up to the start of the end line.
  text += EndLine(catalogue.Rows.size(), Sha256::HexOf(text));
  text += LineEnd;
  return text;
}

// The size of the text without its rows, for the row count as it stands: the 1 is the tab between
// count and sum, and the three line ends close the first, header and end lines. It grows by a byte
// when the count goes from 9 to 10, so it has to be taken anew after rows are added.
std::size_t CatalogueFrameBytes(const Catalogue& catalogue) {
  return FirstLine(catalogue).size() + Header.size() + EndMark.size() +
         std::to_string(catalogue.Rows.size()).size() + 1 + SumDigits + 3 * LineEnd.size();
}

std::size_t CatalogueRowBytes(const CatalogueRow& row) { return RowLine(row).size() + LineEnd.size(); }

// Gives the length CatalogueText would produce without hashing anything, as the sum has a fixed
// number of digits.
std::size_t CatalogueTextBytes(const Catalogue& catalogue) {
  std::size_t bytes = CatalogueFrameBytes(catalogue);
  for (const CatalogueRow& row : catalogue.Rows) bytes += CatalogueRowBytes(row);
  return bytes;
}

// The order of the checks decides which fault is told: foreign text before truncation, truncation
// before a wrong sum, and only then the contents. A malformed row is therefore reported only for a
// text whose sum held.
CatalogueReading ParseCatalogue(std::string_view text) {
  if (text.empty()) return Fault(CatalogueFault::Empty);
  if (text.size() > MaxCatalogueBytes) return Fault(CatalogueFault::TooLarge);

  // With no line end at all, the whole text serves as the first line, so a foreign text is called
  // an unknown format and not truncated.
  const std::size_t firstEnd = text.find(LineEnd);
  const std::string_view first = text.substr(0, std::min(firstEnd, text.size()));
  if (first.find(Title) == std::string_view::npos) return Fault(CatalogueFault::UnknownFormat, 1);
  if (firstEnd == std::string_view::npos) return Fault(CatalogueFault::Truncated);

  // The end line is the last; no row holds "\r\nend\t", since a row starts
  // with its diskette number and names hold no line ends.
  if (!text.ends_with(LineEnd)) return Fault(CatalogueFault::Truncated);
  // The match begins at the line end before the end line; endStart steps over it, so that this
  // line end is part of the summed text.
  const std::size_t endMark = text.rfind(std::string(LineEnd) + std::string(EndMark));
  if (endMark == std::string_view::npos || endMark < firstEnd) return Fault(CatalogueFault::Truncated);
  const std::size_t endStart = endMark + LineEnd.size();
  // Leaves the count and the sum. The length cannot drop below zero: the match ends in a tab, so
  // the line end that closes the text lies wholly behind it.
  Cursor end(text.substr(endStart + EndMark.size(), text.size() - endStart - EndMark.size() - LineEnd.size()));
  std::size_t count = 0;
  const bool countRead = ReadNumber(end.Upto('\t'), count);
  const std::string_view sum = end.Rest();
  if (!countRead || !IsSum(sum)) return Fault(CatalogueFault::Truncated);
  if (Sha256::HexOf(text.substr(0, endStart)) != sum) return Fault(CatalogueFault::ChecksumMismatch);
  // Other columns are another format, not damage: the sum held.
  const std::size_t rowsStart = firstEnd + LineEnd.size() + Header.size() + LineEnd.size();
  // A text too short for the header yields a shorter piece here, which simply compares unequal.
  if (text.substr(firstEnd + LineEnd.size(), Header.size() + LineEnd.size()) != std::string(Header) + "\r\n")
    return Fault(CatalogueFault::UnknownFormat, 2);

  CatalogueReading reading;
  Catalogue& c = reading.Value;
  if (!ReadFirstLine(first, c)) return Fault(CatalogueFault::MalformedFirstLine, 1);
  // The header line holds no line end, so the end line comes after it.
  Cursor rows(text.substr(rowsStart, endStart - rowsStart));
  std::size_t lineNumber = 2;
  while (!rows.Done()) {
    ++lineNumber;
    // A line end is always found, since the rows' text stops right behind one. A blank line gives
    // an empty row, which ReadRow refuses.
    const std::size_t lineEnd = rows.Rest().find(LineEnd);
    const std::string_view line = rows.Rest().substr(0, lineEnd);
    rows.Skip(line);
    rows.Skip(LineEnd);
    CatalogueRow row;
    if (!ReadRow(line, row)) return Fault(CatalogueFault::MalformedRow, lineNumber);
    // A catalogue may list parts on its own diskette and on earlier ones, not on a later one.
    if (row.Diskette > c.Diskette) return Fault(CatalogueFault::RowBeyondDiskette, lineNumber);
    c.Rows.push_back(std::move(row));
  }
  if (c.Rows.size() != count) return Fault(CatalogueFault::CountMismatch, lineNumber + 1);
  return reading;
}

// Reads the first line alone and checks neither sum nor rows, so it also answers for a text that
// is cut off further down. Rows stays empty.
std::optional<Catalogue> CatalogueHead(std::string_view text) {
  const std::size_t end = text.find(LineEnd);
  Catalogue head;
  if (end == std::string_view::npos || !ReadFirstLine(text.substr(0, end), head)) return std::nullopt;
  return head;
}

const char* CatalogueFaultText(CatalogueFault fault) {
  switch (fault) {
    case CatalogueFault::None: return "sound";
    case CatalogueFault::Empty: return "empty";
    case CatalogueFault::TooLarge: return "too large";
    case CatalogueFault::UnknownFormat: return "unknown format";
    case CatalogueFault::Truncated: return "truncated";
    case CatalogueFault::ChecksumMismatch: return "checksum mismatch";
    case CatalogueFault::CountMismatch: return "count mismatch";
    case CatalogueFault::MalformedFirstLine: return "malformed first line";
    case CatalogueFault::MalformedRow: return "malformed row";
    case CatalogueFault::RowBeyondDiskette: return "row of a later diskette";
  }
  // Reached only by a value outside the enumeration. Having no default lets compilers warn when a
  // new fault is not handled above.
  return "damaged";
}

// The version, diskette number and state are not compared, so catalogues from different diskettes
// of one run match.
bool SameSet(const Catalogue& a, const Catalogue& b) {
  return a.Program == b.Program && a.SetId == b.SetId && a.Started == b.Started;
}

// The diskette a run came to a halt on. A catalogue that says stopped names its own; one on
// diskette 3 that merely continues points to 4, the next one due. A complete set gives none.
std::optional<int> StoppedOn(const Catalogue& catalogue) {
  switch (catalogue.State) {
    case CatalogueState::Stopped: return catalogue.Diskette;
    case CatalogueState::Continues: return catalogue.Diskette + 1;
    case CatalogueState::Complete: break;
  }
  return std::nullopt;
}

namespace {

// One file's parts from its listings, in the order the catalogue lists them.
FileParts Assembled(const std::vector<const CatalogueRow*>& listings) {
  // Keyed by part number, so the parts come out in ascending order whatever the order of the rows.
  std::map<int, const CatalogueRow*> byPart;
  for (const CatalogueRow* row : listings) {
    const CatalogueRow*& kept = byPart[row->Part];
    // A later listing of the same part replaces the earlier one, except that an unverified listing
    // never displaces a verified one.
    if (kept == nullptr || row->Verified || !kept->Verified) kept = row;
  }
  FileParts parts;
  for (const auto& [number, row] : byPart) parts.Parts.push_back(*row);
  if (parts.Parts.empty()) return parts;
  const CatalogueRow& head = parts.Parts.front();
  std::uint64_t offset = 0;
  // The first part present says how many there should be; a missing part already fails on the
  // count.
  bool complete = static_cast<int>(parts.Parts.size()) == head.Parts;
  for (std::size_t i = 0; complete && i < parts.Parts.size(); ++i) {
    const CatalogueRow& part = parts.Parts[i];
    // Parts must be numbered from 1 without a gap, agree about the whole file, and start where the
    // one before ended. Sizes 100, 100 and 50 need offsets 0, 100 and 200, and the final 250 must
    // be the whole size.
    complete = part.Part == static_cast<int>(i) + 1 && SamePart(part, head) && part.Offset == offset;
    offset += part.Size;
  }
  parts.Complete = complete && offset == head.WholeSize;
  return parts;
}

}  // namespace

// Paths are compared exactly, case included. A path without rows gives an empty list of parts.
FileParts PartsOf(const Catalogue& catalogue, std::string_view path) {
  std::vector<const CatalogueRow*> listings;
  for (const CatalogueRow& row : catalogue.Rows)
    if (row.Path == path) listings.push_back(&row);
  return Assembled(listings);
}

VerifiedFiles::VerifiedFiles(const Catalogue& catalogue) {
  // The keys are views into the catalogue's rows, which stay put while this constructor runs.
  std::map<std::string_view, std::vector<const CatalogueRow*>> byPath;
  for (const CatalogueRow& row : catalogue.Rows) byPath[row.Path].push_back(&row);
  for (const auto& [path, listings] : byPath) {
    const FileParts parts = Assembled(listings);
    bool verified = parts.Complete;
    for (const CatalogueRow& part : parts.Parts) verified = verified && part.Verified;
    // There is a first part even if the file is incomplete, because a path enters the map only
    // together with a row.
    const CatalogueRow& head = parts.Parts.front();
    // A file is kept only if its parts are complete and each of them verified; one unverified part
    // leaves out the whole file.
    if (verified) files_.push_back({head.Path, head.WholeSize, head.Modified, head.WholeSha256});
  }
  // The map gave them in path order already.
}

const VerifiedFiles::Whole* VerifiedFiles::Find(std::string_view path, std::uint64_t size) const {
  // The binary search depends on files_ being sorted by path, with one entry to a path; anything
  // that adds entries must keep both.
  const auto at = std::lower_bound(files_.begin(), files_.end(), path,
                                   [](const Whole& file, std::string_view p) { return file.path < p; });
  return at != files_.end() && at->path == path && at->size == size ? &*at : nullptr;
}

bool VerifiedFiles::Lists(std::string_view path, std::uint64_t size) const { return Find(path, size) != nullptr; }

bool VerifiedFiles::Holds(std::string_view path, std::uint64_t size, const DosTime& modified,
                          std::string_view sha256) const {
  // Find has already matched path and size, so only the time and the sum of the whole file remain
  // to be compared.
  const Whole* file = Find(path, size);
  return file != nullptr && file->modified == modified && file->sha256 == sha256;
}
