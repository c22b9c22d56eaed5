// The backup catalogue's text: written, read back, and refused when damaged.
#include "transfer/Catalogue.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include "drive/Sha256.h"

// Failures show the text, which tells more than the bytes of the value.
void PrintTo(const Catalogue& c, std::ostream* out) { *out << '\n' << CatalogueText(c); }

namespace {

// A sum as long as a SHA-256 in hex, 64 characters, told apart by its letter. Digits and a to f
// give a well-formed sum; 'A' serves below as one the parser refuses.
std::string Sum(char c) { return std::string(64, c); }

// Row and whole file get the same size and sum, since a whole file whose two sums differ is
// refused. Part, Parts and Offset keep their defaults, which the expected text below shows as 1, 1
// and 0.
CatalogueRow Whole(int diskette, std::string path, std::uint64_t size, char sum, bool verified = true) {
  CatalogueRow row;
  row.Diskette = diskette;
  row.Size = row.WholeSize = size;
  row.Modified = {2026, 12, 24, 18, 0, 0};
  row.Sha256 = row.WholeSha256 = Sum(sum);
  row.Verified = verified;
  row.Path = std::move(path);
  return row;
}

// Starts from a whole-file row and overwrites what differs for a part. Sha256 stays that of the
// part alone, while WholeSha256 is 'f' throughout, so that parts of one path agree about the file
// they belong to.
CatalogueRow Part(int diskette, std::string path, int part, int parts, std::uint64_t offset, std::uint64_t size,
                  std::uint64_t whole, char sum) {
  CatalogueRow row = Whole(diskette, std::move(path), size, sum);
  row.Part = part;
  row.Parts = parts;
  row.Offset = offset;
  row.WholeSize = whole;
  row.WholeSha256 = Sum('f');
  return row;
}

// The last catalogue of a two-diskette run: a whole file on each, and one
// split over both.
Catalogue TwoDiskettes() {
  Catalogue c;
  c.Version = "2.01";
  c.SetId = 0x9f3a0c11d2e4b576;
  c.Started = {2027, 1, 3, 2, 53, 22};
  c.Diskette = 2;
  c.State = CatalogueState::Complete;
  c.DisketteCount = 2;
  // The split file adds up: part 1 covers 0 to 1400000, and part 2 starts there and reaches
  // 1900000 with its 500000 bytes. The last row is an empty, unverified file and also gets a
  // stored name. Later tests reach these rows by index.
  c.Rows = {Whole(1, "README.TXT", 120, 'a'), Part(1, "DATA\\Big file.bin", 1, 2, 0, 1400000, 1900000, 'b'),
            Part(2, "DATA\\Big file.bin", 2, 2, 1400000, 500000, 1900000, 'c'),
            Whole(2, "DOCS\\Meeting notes.txt", 0, 'd', false)};
  c.Rows[3].Stored = "DOCS\\MEETIN~1.TXT";
  return c;
}

// A text with its end line made afresh, as a hand edit that knows the
// format would leave it.
std::string Resigned(std::string_view body, std::size_t rows) {
  // The end line is joined on directly, so the body has to end with the CR LF of its last line.
  // The row count is taken from the caller and not counted, so a case can claim a wrong one under
  // a correct sum.
  return std::string(body) + "end\t" + std::to_string(rows) + '\t' + Sha256::HexOf(body) + "\r\n";
}

// Checked by the C library's own decoder, which refuses overlong forms,
// surrogates and stray bytes.
bool IsUtf8(const std::string& text) {
  const iconv_t decoder = iconv_open("UTF-32LE", "UTF-8");
  if (decoder == reinterpret_cast<iconv_t>(-1)) return false;
  // An input byte gives at most one character of four bytes in UTF-32, so the output cannot run
  // out of room. iconv wants a writable pointer to its input, hence the copy.
  std::string in = text, out(4 * text.size() + 4, '\0');
  char *from = in.data(), *to = out.data();
  std::size_t left = in.size(), room = out.size();
  const bool whole = iconv(decoder, &from, &left, &to, &room) != static_cast<std::size_t>(-1) && left == 0;
  iconv_close(decoder);
  return whole;
}

std::string BodyOf(const std::string& text) { return text.substr(0, text.rfind("end\t")); }

}  // namespace

// Pins the written form down to the byte. The round trips below could not notice a change made to
// writer and parser alike; this comparison does.
TEST(CatalogueTest, TheTextIsAsDocumented) {
  const std::string text = CatalogueText(TwoDiskettes());
  const std::string body =
      "Korvane 2.01 backup catalogue, 2027-01-03 02:53:22, set 9f3a0c11d2e4b576, diskette 2, last of 2\r\n"
      "diskette\tpart\tparts\toffset\tsize\tmodified\tsha256\twhole_size\twhole_sha256\tverified\tstored\tpath\r\n"
      "1\t1\t1\t0\t120\t2026-12-24 18:00:00\t" + Sum('a') + "\t120\t" + Sum('a') + "\tyes\t\tREADME.TXT\r\n"
      "1\t1\t2\t0\t1400000\t2026-12-24 18:00:00\t" + Sum('b') + "\t1900000\t" + Sum('f') +
      "\tyes\t\tDATA\\Big file.bin\r\n"
      "2\t2\t2\t1400000\t500000\t2026-12-24 18:00:00\t" + Sum('c') + "\t1900000\t" + Sum('f') +
      "\tyes\t\tDATA\\Big file.bin\r\n"
      "2\t1\t1\t0\t0\t2026-12-24 18:00:00\t" + Sum('d') + "\t0\t" + Sum('d') +
      "\tno\tDOCS\\MEETIN~1.TXT\tDOCS\\Meeting notes.txt\r\n";
  EXPECT_EQ(text, body + "end\t4\t" + Sha256::HexOf(body) + "\r\n");

  // Only the end of the first line depends on the state: a complete run names its number of
  // diskettes, a stopped one says so, and one that goes on adds nothing.
  Catalogue stopped = TwoDiskettes();
  stopped.State = CatalogueState::Stopped;
  EXPECT_TRUE(CatalogueText(stopped).starts_with(
      "Korvane 2.01 backup catalogue, 2027-01-03 02:53:22, set 9f3a0c11d2e4b576, diskette 2, stopped\r\n"));
  Catalogue goesOn = TwoDiskettes();
  goesOn.State = CatalogueState::Continues;
  goesOn.SetId = 0x1f;
  EXPECT_TRUE(CatalogueText(goesOn).starts_with(
      "Korvane 2.01 backup catalogue, 2027-01-03 02:53:22, set 000000000000001f, diskette 2\r\n"));
}

TEST(CatalogueTest, EveryFieldComesBackAndTheSizeIsKnownBeforehand) {
  const std::string awkward[] = {
      "Übersicht\\Größe – 日本語のファイル名.txt",            // long UTF-8 names
      std::string(200, 'x') + "\\" + std::string(250, 'y'),  // long names
      "tab\there\\new\nline\\cr\rlf\r\n.txt",                // line ends and tabs in names
      "100% done\\%41 is not A",                             // the escape character itself
      "bell\a\x7f\\esc\x1b[1m",                              // other control bytes
      "c1 \xc2\x85 next line \xc2\xa0 nbsp",                 // a C1 control beside a plain letter
      "latin1 caf\xe9\\lone \xff\xfe bytes\\cut \xe6\x97",   // bytes that are no UTF-8
      "surrogate \xed\xa0\x80 and overlong \xc0\xaf",
      "end\tof\\x",  // the end mark inside a name
      "a\\b\\c\\d\\e\\f",
  };
  for (const std::string& path : awkward) {
    Catalogue c = TwoDiskettes();
    c.Rows[0].Path = path;
    c.Rows[3].Stored = path + "~1";
    c.Rows[1].Path = c.Rows[2].Path = "split\\" + path;
    // The largest number 64 bits can hold, as size and whole size. With offset 0 the part ends
    // exactly where its file ends; a larger offset would reach past it.
    c.Rows.push_back(Part(2, "max", 1, 3, 0, 18446744073709551615u, 18446744073709551615u, '0'));
    c.Rows.back().Offset = 0;
    const std::string text = CatalogueText(c);
    const CatalogueReading reading = ParseCatalogue(text);
    ASSERT_EQ(reading.Fault, CatalogueFault::None) << path << " line " << reading.Line;
    EXPECT_EQ(reading.Value, c) << path;
    EXPECT_EQ(CatalogueTextBytes(c), text.size()) << path;
    EXPECT_TRUE(IsUtf8(text)) << path;
    // One line per row, twelve fields each: nothing of a name breaks a
    // line or a column, and every line ends in CR LF.
    std::size_t lines = 0;
    for (std::size_t at = 0; at < text.size(); ++lines) {
      const std::size_t end = text.find('\n', at);
      ASSERT_NE(end, std::string::npos);
      const std::string line = text.substr(at, end + 1 - at);
      ASSERT_TRUE(line.ends_with("\r\n")) << path;
      EXPECT_EQ(line.find('\r'), line.size() - 2) << path;
      if (lines >= 2 && lines < 2 + c.Rows.size()) {
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 11) << line;
      }
      at = end + 1;
    }
    EXPECT_EQ(lines, 3 + c.Rows.size());
  }

  // The frame and the rows add up to the text for every kind of first line.
  for (const CatalogueState state : {CatalogueState::Continues, CatalogueState::Stopped, CatalogueState::Complete}) {
    Catalogue c = TwoDiskettes();
    c.State = state;
    c.Diskette = 123;
    // Only a complete catalogue writes the number of diskettes. For the other states it must be 0
    // here, as a number missing from the text could not come back from the parser.
    c.DisketteCount = state == CatalogueState::Complete ? 123 : 0;
    c.Started = {1999, 12, 31, 23, 59, 60};  // a leap second on the clock
    const std::string text = CatalogueText(c);
    std::size_t rows = 0;
    for (const CatalogueRow& row : c.Rows) rows += CatalogueRowBytes(row);
    EXPECT_EQ(CatalogueFrameBytes(c) + rows, text.size());
    EXPECT_EQ(ParseCatalogue(text).Value, c);
    c.Rows.clear();
    EXPECT_EQ(CatalogueFrameBytes(c), CatalogueText(c).size());
    EXPECT_EQ(ParseCatalogue(CatalogueText(c)).Value, c);
  }
}

TEST(CatalogueTest, EveryCutAndEveryChangedByteIsRefused) {
  const std::string text = CatalogueText(TwoDiskettes());
  for (std::size_t length = 0; length < text.size(); ++length) {
    const CatalogueReading reading = ParseCatalogue(std::string_view(text).substr(0, length));
    EXPECT_NE(reading.Fault, CatalogueFault::None) << "cut at " << length;
    // A refused text gives back a default value, so a caller that overlooks the fault finds no
    // half-read rows.
    EXPECT_EQ(reading.Value, Catalogue{}) << "cut at " << length;
  }
  EXPECT_EQ(ParseCatalogue(text.substr(0, text.size() - 2)).Fault, CatalogueFault::Truncated);
  EXPECT_EQ(ParseCatalogue(text.substr(0, text.rfind("end\t"))).Fault, CatalogueFault::Truncated);
  // The first line takes 97 bytes with its CR LF, so 150 falls inside the column header: the
  // format is recognised and the text counts as cut. At 20 only "Korvane 2.01 backup " is left,
  // and the format is not recognised.
  EXPECT_EQ(ParseCatalogue(text.substr(0, 150)).Fault, CatalogueFault::Truncated);
  EXPECT_EQ(ParseCatalogue(text.substr(0, 20)).Fault, CatalogueFault::UnknownFormat);

  for (std::size_t at = 0; at < text.size(); ++at) {
    // Both change one bit: 0x01 turns '0' into '1', and 0x20 swaps the case of a letter, 'R' into
    // 'r'. Either can leave a line that still looks well formed, so that only the sum can tell.
    for (const char change : {'\x01', '\x20'}) {
      std::string changed = text;
      changed[at] = static_cast<char>(changed[at] ^ change);
      EXPECT_NE(ParseCatalogue(changed).Fault, CatalogueFault::None) << "byte " << at;
    }
  }
  std::string changed = text;
  changed[text.find("README")] = 'r';
  EXPECT_EQ(ParseCatalogue(changed).Fault, CatalogueFault::ChecksumMismatch);
  EXPECT_EQ(ParseCatalogue(text + "more\r\n").Fault, CatalogueFault::Truncated);  // end line not last
}

// The cases pair a damage with the fault and the line expected for it; "sound row" is the control
// which shows that the text built around a row is in order.
TEST(CatalogueTest, DamageIsNamed) {
  const std::string text = CatalogueText(TwoDiskettes());
  const std::string body = BodyOf(text);
  // The line end before the row is part of the search, so digits inside a row cannot match; adding
  // 2 skips it. Both offsets then stand on the first character of a row, and the bytes between
  // them are one row with its own CR LF.
  const std::size_t row2 = body.find("\r\n1\t1\t2") + 2, row3 = body.find("\r\n2\t2\t2") + 2;
  std::string rowRemoved = body;
  rowRemoved.erase(row2, row3 - row2);
  // Eleven fields and the tab after them: a case adds the path and has a complete row. The field
  // before that last tab is the empty stored name, which one case fills after cutting the tab off.
  const std::string sound = "1\t1\t1\t0\t5\t2026-12-24 18:00:00\t" + Sum('a') + "\t5\t" + Sum('a') + "\tno\t\t";
  const std::string head = body.substr(0, body.find("\r\n1\t") + 2);  // first line and header
  const auto withRow = [&](const std::string& row) { return Resigned(head + row + "\r\n", 1); };

  const struct {
    const char* name;
    std::string text;
    CatalogueFault fault;
    std::size_t line;
  } cases[] = {
      {"empty", "", CatalogueFault::Empty, 0},
      {"garbage", "\x7f" "ELF\x02\x01\x01 binary bytes\r\n\0\0\0", CatalogueFault::UnknownFormat, 1},
      {"an error log", "01-03-2027    02:53:22\r\nCould not locate X.TXT\r\n", CatalogueFault::UnknownFormat, 1},
      {"a row removed", rowRemoved + text.substr(body.size()), CatalogueFault::ChecksumMismatch, 0},
      {"a row removed, sum made afresh", Resigned(rowRemoved, 4), CatalogueFault::CountMismatch, 6},
      {"a row added, sum made afresh", Resigned(body + body.substr(row2, row3 - row2), 4),
       CatalogueFault::CountMismatch, 8},
      {"other columns", Resigned(body.substr(0, body.find("\tpath")) + "\tname" + body.substr(body.find("\tpath") + 5), 4),
       CatalogueFault::UnknownFormat, 2},
      {"no header", Resigned(body.substr(0, body.find("\r\n") + 2), 0), CatalogueFault::UnknownFormat, 2},
      {"first line edited",
       Resigned("Korvane 2.01 backup catalogue, 2027-13-03 02:53:22, set 9f3a0c11d2e4b576, diskette 2\r\n" +
                    body.substr(body.find("\r\n") + 2),
                4),
       CatalogueFault::MalformedFirstLine, 1},
      {"a row of a later diskette", Resigned(head + "3" + body.substr(row3 + 1), 2), CatalogueFault::RowBeyondDiskette, 3},
      {"an LF line end", Resigned(head + sound + "x\n" + sound + "y\r\n", 2), CatalogueFault::MalformedRow, 3},
      {"sound row", withRow(sound + "x"), CatalogueFault::None, 0},
      {"too few fields", withRow("1\t1\t1\t0\t5\tx"), CatalogueFault::MalformedRow, 3},
      {"too many fields", withRow(sound + "x\ty"), CatalogueFault::MalformedRow, 3},
      {"empty path", withRow(sound), CatalogueFault::MalformedRow, 3},
      {"a path out of the target", withRow(sound + "..\\..\\etc\\passwd"), CatalogueFault::MalformedRow, 3},
      {"a dot folder", withRow(sound + "a\\.\\b"), CatalogueFault::MalformedRow, 3},
      {"from the root", withRow(sound + "\\x"), CatalogueFault::MalformedRow, 3},
      {"an empty folder name", withRow(sound + "a\\\\b"), CatalogueFault::MalformedRow, 3},
      {"a slash", withRow(sound + "a/../../b"), CatalogueFault::MalformedRow, 3},
      {"an escaped NUL", withRow(sound + "a%00b"), CatalogueFault::MalformedRow, 3},
      {"an escape of a plain letter", withRow(sound + "%41"), CatalogueFault::MalformedRow, 3},
      {"a lower-case escape", withRow(sound + "%1b"), CatalogueFault::MalformedRow, 3},
      {"a cut escape", withRow(sound + "ab%4"), CatalogueFault::MalformedRow, 3},
      {"a raw control byte", withRow(sound + "a\x1b" "b"), CatalogueFault::MalformedRow, 3},
      {"a stored path out of the target", withRow(sound.substr(0, sound.size() - 1) + "..\\x\tx"),
       CatalogueFault::MalformedRow, 3},
      {"a diskette 0", withRow("0" + sound.substr(1) + "x"), CatalogueFault::MalformedRow, 3},
      {"a negative size", withRow("1\t1\t1\t0\t-5\t2026-12-24 18:00:00\t" + Sum('a') + "\t-5\t" + Sum('a') + "\tno\t\tx"),
       CatalogueFault::MalformedRow, 3},
      {"a size past 64 bits",
       withRow("1\t1\t1\t0\t18446744073709551616\t2026-12-24 18:00:00\t" + Sum('a') + "\t18446744073709551616\t" +
               Sum('a') + "\tno\t\tx"),
       CatalogueFault::MalformedRow, 3},
      {"a part past its file",
       withRow("1\t2\t2\t4\t2\t2026-12-24 18:00:00\t" + Sum('a') + "\t5\t" + Sum('b') + "\tno\t\tx"),
       CatalogueFault::MalformedRow, 3},
      {"part 3 of 2", withRow("1\t3\t2\t0\t2\t2026-12-24 18:00:00\t" + Sum('a') + "\t5\t" + Sum('b') + "\tno\t\tx"),
       CatalogueFault::MalformedRow, 3},
      {"a whole file of another sum",
       withRow("1\t1\t1\t0\t5\t2026-12-24 18:00:00\t" + Sum('a') + "\t5\t" + Sum('b') + "\tno\t\tx"),
       CatalogueFault::MalformedRow, 3},
      {"an upper-case sum", withRow("1\t1\t1\t0\t5\t2026-12-24 18:00:00\t" + Sum('A') + "\t5\t" + Sum('A') + "\tno\t\tx"),
       CatalogueFault::MalformedRow, 3},
      {"a day 32", withRow("1\t1\t1\t0\t5\t2026-12-32 18:00:00\t" + Sum('a') + "\t5\t" + Sum('a') + "\tno\t\tx"),
       CatalogueFault::MalformedRow, 3},
      {"verified maybe", withRow(sound.substr(0, sound.find("\tno\t")) + "\tmaybe\t\tx"), CatalogueFault::MalformedRow, 3},
  };
  for (const auto& c : cases) {
    const CatalogueReading reading = ParseCatalogue(c.text);
    // The expected faults also fix the order of the checks: a row removed under the old end line
    // breaks both sum and count, and the sum is named. In "a part past its file", offset 4 and
    // size 2 end at 6, beyond a file of 5 bytes.
    EXPECT_EQ(reading.Fault, c.fault) << c.name << ": " << CatalogueFaultText(reading.Fault);
    EXPECT_EQ(reading.Line, c.line) << c.name;
    if (c.fault != CatalogueFault::None) {
      EXPECT_TRUE(reading.Value.Rows.empty()) << c.name;
    }
  }
}

TEST(CatalogueTest, AHugeFileIsRefusedUnread) {
  // Sound in every other way: only its size refuses it.
  std::string huge = BodyOf(CatalogueText(TwoDiskettes()));
  const std::string row = huge.substr(huge.find("\r\n1\t1\t1") + 2, huge.find("\r\n1\t1\t2") - huge.find("\r\n1\t1\t1"));
  std::size_t rows = 4;
  // Stops as soon as the body alone is over the cap. The rows are counted along, as a wrong count
  // would be a second reason to refuse the text.
  while (huge.size() <= MaxCatalogueBytes) {
    huge += row;
    ++rows;
  }
  const std::string text = Resigned(huge, rows);
  EXPECT_EQ(ParseCatalogue(text).Fault, CatalogueFault::TooLarge);
  // At the cap itself it is read.
  std::size_t cut = 0;
  while (text.size() - cut > MaxCatalogueBytes) cut += row.size();
  // Whole rows come off the back, as many as bring the text down to the cap, and the count drops
  // by cut / row.size() to match. An end line for fewer rows is no longer than the old one, so the
  // new text stays within the cap too.
  const std::string atCap = Resigned(huge.substr(0, huge.size() - cut), rows - cut / row.size());
  ASSERT_LE(atCap.size(), MaxCatalogueBytes);
  EXPECT_EQ(ParseCatalogue(atCap).Fault, CatalogueFault::None);
}

TEST(CatalogueTest, DiskettesOfOneRunAreOneSet) {
  const Catalogue last = TwoDiskettes();
  Catalogue first = last;
  first.Diskette = 1;
  first.State = CatalogueState::Continues;
  // The two rows kept are those of diskette 1. Diskette number, state and rows now differ from the
  // last catalogue, and none of that may make it another set.
  first.Rows.resize(2);
  EXPECT_TRUE(SameSet(first, last));
  Catalogue other = last;
  other.SetId ^= 1;
  EXPECT_FALSE(SameSet(other, last));
  other = last;
  other.Started.second += 2;  // the same id by chance, another run
  EXPECT_FALSE(SameSet(other, last));
  other = ParseCatalogue(CatalogueText(last)).Value;
  EXPECT_TRUE(SameSet(other, last));
}

TEST(CatalogueTest, AStoppedRunGoesOnWhereItStopped) {
  Catalogue c = TwoDiskettes();
  EXPECT_EQ(StoppedOn(c), std::nullopt);
  c.State = CatalogueState::Stopped;
  EXPECT_EQ(StoppedOn(c), 2);
  c.State = CatalogueState::Continues;  // the newest kept of a run cut short
  // This state says that diskette 2 was followed by more, so the run goes on with the next one, 2
  // + 1 = 3, and not with 2 again.
  EXPECT_EQ(StoppedOn(c), 3);
}

TEST(CatalogueTest, RestoreAsksOnlyForTheDiskettesItNeeds) {
  Catalogue c = TwoDiskettes();
  c.Diskette = 4;
  c.Rows.push_back(Whole(4, "DOCS\\letter.txt", 9, 'e'));
  // Diskette 3 is listed after 4, so the expected {2, 3, 4} shows that the result comes in
  // diskette order and not in row order.
  c.Rows.push_back(Whole(3, "DOCS\\old.txt", 9, 'e'));
  const auto inDocs = [](const CatalogueRow& row) { return row.Path.starts_with("DOCS\\"); };
  EXPECT_EQ(DiskettesHolding(c, inDocs), (std::vector<int>{2, 3, 4}));
  const auto big = [](const CatalogueRow& row) { return row.Path == "DATA\\Big file.bin"; };
  EXPECT_EQ(DiskettesHolding(c, big), (std::vector<int>{1, 2}));
  EXPECT_EQ(DiskettesHolding(c, [](const CatalogueRow&) { return false; }), std::vector<int>{});
}

TEST(CatalogueTest, APartedFileIsWholeOnlyWithEveryPartInPlace) {
  const std::string path = "DATA\\Big file.bin";
  // The parts join without a gap: 0 to 100, 100 to 200, 200 to 250, the whole size. Some cases
  // below spoil this: a second part from 101 leaves byte 100 uncovered, and a third part of 49
  // bytes ends at 249.
  const CatalogueRow p1 = Part(1, path, 1, 3, 0, 100, 250, 'a'), p2 = Part(2, path, 2, 3, 100, 100, 250, 'b'),
                     p3 = Part(3, path, 3, 3, 200, 50, 250, 'c');
  const auto with = [](CatalogueRow row, auto change) {
    change(row);
    return row;
  };
  const struct {
    const char* name;
    std::vector<CatalogueRow> rows;
    std::vector<int> diskettes;  // of the parts given, in part order
    bool complete;
  } cases[] = {
      {"in order", {p1, p2, p3}, {1, 2, 3}, true},
      {"listed out of order", {p3, p1, p2}, {1, 2, 3}, true},
      {"a whole file", {Whole(1, path, 7, 'a')}, {1}, true},
      {"none", {Whole(1, "other", 7, 'a')}, {}, false},
      {"the middle missing", {p1, p3}, {1, 3}, false},
      {"the last missing", {p1, p2}, {1, 2}, false},
      {"a gap between parts", {p1, with(p2, [](CatalogueRow& r) { r.Offset = 101; }), p3}, {1, 2, 3}, false},
      {"short of the whole", {p1, p2, with(p3, [](CatalogueRow& r) { r.Size = 49; })}, {1, 2, 3}, false},
      {"parts of another version", {p1, with(p2, [](CatalogueRow& r) { r.WholeSha256 = Sum('e'); }), p3},
       {1, 2, 3}, false},
      {"parts of another time", {p1, p2, with(p3, [](CatalogueRow& r) { r.Modified.minute = 1; })}, {1, 2, 3}, false},
      // A continued run wrote part 2 again: the verified listing is taken,
      // and the part is restored once.
      {"written again, verified", {p1, with(p2, [](CatalogueRow& r) { r.Verified = false; }), p3,
                                   with(p2, [](CatalogueRow& r) { r.Diskette = 4; })},
       {1, 4, 3}, true},
      {"written twice, neither verified", {p1, with(p2, [](CatalogueRow& r) { r.Verified = false; }), p3,
                                           with(p2, [](CatalogueRow& r) {
                                             r.Diskette = 4;
                                             r.Verified = false;
                                           })},
       {1, 4, 3}, true},
      {"written again, first verified", {p1, p2, p3, with(p2, [](CatalogueRow& r) {
                                           // A verified listing is not given up for a later
                                           // unverified one, so diskette 2 keeps the part. Only
                                           // when neither is verified, as in the case before, does
                                           // the later listing win.
                                           r.Diskette = 4;
                                           r.Verified = false;
                                         })},
       {1, 2, 3}, true},
  };
  for (const auto& c : cases) {
    Catalogue catalogue = TwoDiskettes();
    catalogue.Rows = c.rows;
    const FileParts parts = PartsOf(catalogue, path);
    std::vector<int> diskettes;
    for (std::size_t i = 0; i < parts.Parts.size(); ++i) {
      diskettes.push_back(parts.Parts[i].Diskette);
      if (i > 0) {
        // Strictly rising numbers mean that a part listed twice comes out once, and that the parts
        // can be joined in this order.
        EXPECT_LT(parts.Parts[i - 1].Part, parts.Parts[i].Part) << c.name;
      }
    }
    EXPECT_EQ(diskettes, c.diskettes) << c.name;
    EXPECT_EQ(parts.Complete, c.complete) << c.name;
  }
}

TEST(CatalogueTest, AContinuedRunPassesOverOnlyWhatTheSetHoldsVerified) {
  const std::string big = "DATA\\Big file.bin";
  Catalogue c = TwoDiskettes();
  c.Rows.push_back(Whole(2, "NOTES.TXT", 9, 'e'));
  c.Rows.push_back(Part(2, "half.bin", 1, 2, 0, 5, 10, 'a'));  // its second part never written
  const VerifiedFiles held(c);
  const DosTime time = {2026, 12, 24, 18, 0, 0};
  DosTime later = time;
  // Two seconds are the smallest step a FAT file time can hold, so this is the nearest time that
  // differs.
  later.second = 2;
  const struct {
    const char* name;
    std::string path;
    std::uint64_t size;
    DosTime modified;
    std::string sha256;
    // Path, size, time and sum must agree together, the path in its exact case. A split file is
    // asked for by its whole size and whole sum, 1900000 and 'f'; the size and sum of one part do
    // not find it.
    bool held;
  } cases[] = {
      {"the same file", "README.TXT", 120, time, Sum('a'), true},
      {"the same file, the last row", "NOTES.TXT", 9, time, Sum('e'), true},
      {"joined from its parts", big, 1900000, time, Sum('f'), true},
      {"another size", "README.TXT", 121, time, Sum('a'), false},
      {"another time", "README.TXT", 120, later, Sum('a'), false},
      {"another sum", "README.TXT", 120, time, Sum('b'), false},
      {"another case", "readme.txt", 120, time, Sum('a'), false},
      {"not in the set", "NEW.TXT", 120, time, Sum('a'), false},
      {"not verified", "DOCS\\Meeting notes.txt", 0, time, Sum('d'), false},
      {"a part missing", "half.bin", 10, time, Sum('f'), false},
      {"a part, not the file", big, 1400000, time, Sum('b'), false},
  };
  for (const auto& k : cases) EXPECT_EQ(held.Holds(k.path, k.size, k.modified, k.sha256), k.held) << k.name;

  Catalogue oneUnverified = TwoDiskettes();
  // Index 2 is the second part of the split file. One unverified part is enough for the file not
  // to be held, though the other part is still verified.
  oneUnverified.Rows[2].Verified = false;
  EXPECT_FALSE(VerifiedFiles(oneUnverified).Holds(big, 1900000, time, Sum('f')));
}
