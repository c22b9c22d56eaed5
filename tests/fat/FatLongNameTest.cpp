#include <algorithm>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "fat/FatFormat.h"
#include "drive/DosName.h"
#include "support/ImageFixture.h"
#include "support/ImageMount.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
const DosTime Stamp{2003, 4, 5, 6, 7, 8};
const DosTime Later{2011, 9, 10, 11, 12, 14};

constexpr std::size_t Root144 = 19 * 512;

std::string Blank(const ImageScratch& scratch, DisketteFormat format = DisketteFormat::M1_44) {
  std::string path = scratch.Path("disk.img"), error;
  EXPECT_TRUE(FormatImage(path, format, "", error)) << error;
  return path;
}

// The file written through the drive under its DOS name, given the long
// name before Commit; the answer of SetLongName.
bool PutNamed(Drive& drive, const DosPath& path, const Bytes& bytes, const std::string& longName,
              const DosTime& stamp = Stamp) {
  // Create also replaces an existing file, which the tests use to change or drop a long name.
  std::unique_ptr<FileWriter> w = drive.Create(path);
  EXPECT_TRUE(w) << path.back();
  if (!w) return false;
  EXPECT_EQ(w->Write(bytes.data(), bytes.size()), static_cast<long>(bytes.size()));
  // A refused name is no failure of the file: the commit must still succeed, and only the return
  // value tells the caller.
  const bool taken = w->SetLongName(longName);
  EXPECT_TRUE(w->Commit(stamp));
  return taken;
}

std::string LongNameOf(Drive& drive, const DosPath& path) {
  std::unique_ptr<FileReader> r = drive.OpenRead(path);
  EXPECT_TRUE(r) << path.back();
  return r ? r->LongName() : "<none>";
}

void ExpectClean(const std::string& image) {
  // Status 0 alone is not enough, hence the search of the output for complaints about long names.
  ToolResult fsck = CheckImage(image);
  EXPECT_EQ(fsck.status, 0) << fsck.output;
  // A wrong checksum is only a warning to fsck.fat; we leave none either.
  EXPECT_EQ(fsck.output.find("long file name"), std::string::npos) << fsck.output;
  EXPECT_EQ(fsck.output.find("LFN"), std::string::npos) << fsck.output;
}

struct NameCase {
  const char* alias;
  std::string longName;
  // Members are initialised in order, so longName is already set when this default copies it; a
  // case names a third value only where mdir shows something else.
  std::string peerShows = longName;  // mdir's column of long names
};

const std::vector<NameCase>& WrittenNames() {
  static const std::vector<NameCase> cases = {
      {"MEETIN~1.TXT", "Meeting notes.txt"},
      // Case bits give these, as mtools writes them: no long name.
      {"LOWER.TXT", "lower.txt", ""},
      {"LOWBASE.TXT", "lowbase.TXT", ""},
      {"MIXED~1.TXT", "MiXeD.TxT"},
      {"CAFET~1.TXT", "café été.txt"},
      {"GRE~1.DAT", "Grüße.dat"},
      {"___~1.TXT", "日本語.txt"},
      // A pair of surrogates; mtools 4.0.32 shows each unit of a pair as '_'.
      {"SMILE~1.TXT", "\xF0\x9F\x98\x80 smile.txt", "__ smile.txt"},
      {"THIRTE~1", "Thirteen-char"},                   // one entry, no end mark
      {"ABCDEF~1", "abcdefghijklmnopqrstuvwxyz"},      // two entries exactly
      {"ABCDEF~2", "abcdefghijklmnopqrstuvwxyz0"},     // three entries, one unit in the last
      {"XXXXXX~1.TXT", std::string(251, 'x') + ".txt"},  // 255, the most
      {"README~1.TXT", "README.TXT"},  // a plain name the alias differs from
  };
  return cases;
}

}  // namespace

TEST(FatLongNameTest, WrittenNamesShowInMdirAndReadBack) {
  for (const DosPath& directory : {DosPath{}, DosPath{"SUB"}}) {
    SCOPED_TRACE(directory.empty() ? "root" : "subdirectory");
    ImageScratch scratch;
    std::string image = Blank(scratch);
    std::unique_ptr<Drive> drive = MountImage(image);
    if (!directory.empty()) {
      ASSERT_EQ(drive->MakeDirectory(directory), FileResult::Done);
    }
    ASSERT_TRUE(PutFile(*drive, directory.empty() ? DosPath{"PLAIN.TXT"} : DosPath{"SUB", "PLAIN.TXT"},
                        PatternBytes(10, 1), Stamp));
    unsigned seed = 10;
    for (const NameCase& c : WrittenNames()) {
      DosPath path = directory;
      path.push_back(c.alias);
      EXPECT_TRUE(PutNamed(*drive, path, PatternBytes(700, seed++), c.longName)) << c.longName;
    }
    ExpectClean(image);
    const std::string where = directory.empty() ? "::" : "::/SUB";
    std::map<std::string, std::string> shown = MdirNames(image, where);
    EXPECT_EQ(shown["PLAIN.TXT"], "");
    seed = 10;
    for (const NameCase& c : WrittenNames()) {
      SCOPED_TRACE(c.longName);
      EXPECT_EQ(shown[c.alias], c.peerShows);
      EXPECT_EQ(Mtype(image, where + "/" + (c.peerShows == c.longName ? c.longName : c.alias)),
                PatternBytes(700, seed++));
      DosPath path = directory;
      path.push_back(c.alias);
      EXPECT_EQ(LongNameOf(*drive, path), c.longName);
    }
    // The short name the listing shows stays the alias.
    std::optional<std::vector<DirRecord>> records = drive->ListDirectory(directory);
    std::size_t files = 0;
    for (const DirRecord& r : *records) files += (r.attribute & 0x18) == 0;
    EXPECT_EQ(files, WrittenNames().size() + 1);
  }
}

TEST(FatLongNameTest, NamesThatCannotBeStoredLeaveTheAliasAlone) {
  // The limit of 255 counts UTF-16 units, not characters or bytes. The second name has 127 + 1 +
  // 127 = 255 characters, but the one in the middle takes a pair of units, which makes 256. The
  // others hold a character no long name may have, a control character, broken or cut-off UTF-8,
  // or nothing but a dot.
  const std::vector<std::pair<const char*, std::string>> refused = {
      {"TOOLON~1.TXT", std::string(252, 'y') + ".txt"},  // 256 units
      {"TOOLON~2.TXT", std::string(127, 'y') + "\xF0\x9F\x98\x80" + std::string(127, 'y')},  // 256 with a pair
      {"SLASH~1.TXT", "a/b.txt"}, {"BACKSL~1.TXT", "a\\b.txt"}, {"COLON~1.TXT", "a:b.txt"},
      {"STAR~1.TXT", "a*.txt"},   {"QUEST~1.TXT", "why?.txt"},  {"QUOTE~1.TXT", "\"q\".txt"},
      {"ANGLE~1.TXT", "<a>.txt"}, {"PIPE~1.TXT", "a|b.txt"},    {"CTRL~1.TXT", "tab\there.txt"},
      {"BADUTF~1.TXT", "bad\xFF.txt"}, {"BADUTF~2.TXT", "cut\xE6\x97"}, {"DOT", "."},
  };
  ImageScratch scratch;
  std::string image = Blank(scratch);
  std::unique_ptr<Drive> drive = MountImage(image);
  // PutNamed gives false for the name while its own checks still demand that the file is written
  // and committed.
  for (const auto& [alias, name] : refused) EXPECT_FALSE(PutNamed(*drive, {alias}, PatternBytes(5, 2), name)) << name;
  ExpectClean(image);
  std::map<std::string, std::string> shown = MdirNames(image);
  // Each file is there once under its alias, and no other entry has appeared.
  EXPECT_EQ(shown.size(), refused.size());
  for (const auto& [alias, name] : refused) {
    EXPECT_EQ(shown[alias], "") << alias;
    EXPECT_EQ(LongNameOf(*drive, {alias}), "");
    EXPECT_EQ(Mtype(image, std::string("::/") + alias), PatternBytes(5, 2));
  }
}

TEST(FatLongNameTest, AFullRootRefusesTheNameAndASubdirectoryGrowsForIt) {
  ImageScratch scratch;
  std::string image = Blank(scratch, DisketteFormat::K360);  // a root of 112 entries
  std::unique_ptr<Drive> drive = MountImage(image);
  ASSERT_EQ(drive->MakeDirectory({"SUB"}), FileResult::Done);
  for (int i = 0; i < 108; ++i) ASSERT_TRUE(PutFile(*drive, {"F" + std::to_string(i)}, {}, Stamp));
  // Three slots left: a name of three entries does not fit, and its file
  // takes one; then a name of one entry does.
  EXPECT_FALSE(PutNamed(*drive, {"LONG~1"}, PatternBytes(3, 3), std::string(30, 'l')));
  EXPECT_TRUE(PutNamed(*drive, {"SHORT~1"}, PatternBytes(3, 4), "short name"));
  EXPECT_TRUE(drive->DirectoryFull({}));
  ExpectClean(image);
  std::map<std::string, std::string> root = MdirNames(image);
  EXPECT_EQ(root["LONG~1"], "");
  EXPECT_EQ(root["SHORT~1"], "short name");

  // A 360K cluster holds 32 entries: beside 30 files a name of 255 units (21
  // entries) needs a second.
  const std::uint16_t freeBefore = drive->Figures().freeClusters;
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(PutFile(*drive, {"SUB", "G" + std::to_string(i)}, {}, Stamp));
  const std::string longest(255, 'z');
  EXPECT_TRUE(PutNamed(*drive, {"SUB", "ZZZZZZ~1"}, PatternBytes(100, 5), longest));
  EXPECT_EQ(freeBefore - drive->Figures().freeClusters, 2);  // the directory's new cluster and the file's
  ExpectClean(image);
  EXPECT_EQ(MdirNames(image, "::/SUB")["ZZZZZZ~1"], longest);
  EXPECT_EQ(Mtype(image, "::/SUB/" + longest), PatternBytes(100, 5));
}

TEST(FatLongNameTest, NamesWrittenByMtoolsAreRead) {
  ImageScratch scratch;
  std::string image = Blank(scratch);
  const std::vector<std::string> names = {"Meeting notes.txt", "日本語ファイル名.txt", "Grüße aus Köln.doc",
                                          std::string(200, 'q') + ".bin", "abc.txt", "Mixed.TXT", "PLAIN.TXT"};
  ASSERT_EQ(RunTool("mmd -i " + ShellQuote(image) + " ::SUB").status, 0);
  // Each file differs from the others in length and contents, so a long name read for the wrong
  // entry also shows as wrong data.
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string host = scratch.Path("f" + std::to_string(i));
    WriteHostFile(host, PatternBytes(300 + i, static_cast<unsigned>(i)));
    for (const char* where : {"::/", "::/SUB/"}) {
      ToolResult r = RunTool("mcopy -i " + ShellQuote(image) + " " + ShellQuote(host) + " " + ShellQuote(where + names[i]));
      ASSERT_EQ(r.status, 0) << r.output;
    }
  }
  // Mounted only after mtools has finished, so the drive meets the complete directories.
  std::unique_ptr<Drive> drive = MountImage(image);
  for (const DosPath& directory : {DosPath{}, DosPath{"SUB"}}) {
    std::map<std::string, std::string> shown = MdirNames(image, directory.empty() ? "::" : "::/SUB");
    std::map<std::string, std::string> ours;
    std::optional<std::vector<DirRecord>> records = drive->ListDirectory(directory);
    ASSERT_TRUE(records);
    for (const DirRecord& r : *records) {
      if (r.attribute & 0x18) continue;
      DosPath path = directory;
      path.push_back(r.name);
      const std::string longName = LongNameOf(*drive, path);
      // Keyed by long name, the reverse of MdirNames. The empty key can stand for one file only,
      // PLAIN.TXT; a second file without a long name would make the map too small.
      ours[longName] = r.name;
      // mtools turns the code page's letters of a short name into UTF-8: looked up by the long name.
      EXPECT_EQ(GetFile(*drive, path),
                Mtype(image, (directory.empty() ? "::/" : "::/SUB/") + (longName.empty() ? r.name : longName)));
    }
    // The lower-case 8.3 name mtools keeps in the entry's case bits; the
    // plain name is all there is.
    EXPECT_EQ(ours.size(), names.size());
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      const std::string wanted = name == "PLAIN.TXT" ? "" : name;
      // Must come before the lookups below, because operator[] would add a missing name with an
      // empty alias.
      ASSERT_TRUE(ours.count(wanted));
      // Where char is signed, letters of the code page are negative. mdir prints them as UTF-8, so
      // such an alias cannot be looked up in its list.
      const bool asciiAlias = std::all_of(ours[wanted].begin(), ours[wanted].end(), [](char c) { return c > 0; });
      if (name != "abc.txt" && name != "PLAIN.TXT" && asciiAlias) {
        EXPECT_EQ(shown[ours[wanted]], name);
      }
    }
  }
}

TEST(FatLongNameTest, StampReplaceAndDeleteKeepTheNamesConsistent) {
  ImageScratch scratch;
  std::string image = Blank(scratch);
  // One file by mtools, one by us, in the root and in a subdirectory.
  std::string host = scratch.Path("h");
  WriteHostFile(host, PatternBytes(2000, 7));
  ASSERT_EQ(RunTool("mmd -i " + ShellQuote(image) + " ::SUB").status, 0);
  for (const char* where : {"::/Their long name.txt", "::/SUB/Their long name.txt"})
    ASSERT_EQ(RunTool("mcopy -i " + ShellQuote(image) + " " + ShellQuote(host) + " " + ShellQuote(where)).status, 0);
  std::unique_ptr<Drive> drive = MountImage(image);
  for (const DosPath& directory : {DosPath{}, DosPath{"SUB"}}) {
    SCOPED_TRACE(directory.empty() ? "root" : "subdirectory");
    const std::string where = directory.empty() ? "::" : "::/SUB";
    auto at = [&](const std::string& name) {
      DosPath p = directory;
      p.push_back(name);
      return p;
    };
    ASSERT_TRUE(PutNamed(*drive, at("OURLON~1.TXT"), PatternBytes(900, 8), "Our long name.txt"));
    ASSERT_TRUE(PutFile(*drive, at("AFTER.TXT"), PatternBytes(5, 9), Stamp));

    EXPECT_EQ(drive->SetStamp(at("THEIRL~1.TXT"), Later), FileResult::Done);
    EXPECT_EQ(drive->SetStamp(at("OURLON~1.TXT"), Later), FileResult::Done);
    ExpectClean(image);
    std::map<std::string, std::string> shown = MdirNames(image, where);
    EXPECT_EQ(shown["THEIRL~1.TXT"], "Their long name.txt");
    EXPECT_EQ(shown["OURLON~1.TXT"], "Our long name.txt");

    // Replaced under its own name in another case; a file of another long
    // name under the same alias is another file, which stays; replaced by
    // the DOS name alone, the file loses its long name.
    EXPECT_TRUE(PutNamed(*drive, at("THEIRL~1.TXT"), PatternBytes(100, 10), "THEIR LONG NAME.TXT"));
    EXPECT_TRUE(PutNamed(*drive, at("OURLON~1.TXT"), PatternBytes(100, 11), "A much longer name than ours was.txt"));
    ExpectClean(image);
    shown = MdirNames(image, where);
    const std::size_t sub = directory.empty() ? 1 : 0;  // the root lists SUB too
    EXPECT_EQ(shown.size(), 4u + sub);
    EXPECT_EQ(shown["THEIRL~1.TXT"], "THEIR LONG NAME.TXT");
    EXPECT_EQ(shown["OURLON~1.TXT"], "Our long name.txt");
    EXPECT_EQ(shown["AMUCHL~1.TXT"], "A much longer name than ours was.txt");
    EXPECT_EQ(Mtype(image, where + "/Their long name.txt"), PatternBytes(100, 10));
    EXPECT_EQ(Mtype(image, where + "/Our long name.txt"), PatternBytes(900, 8));
    EXPECT_EQ(Mtype(image, where + "/A much longer name than ours was.txt"), PatternBytes(100, 11));
    EXPECT_EQ(LongNameOf(*drive, at("OURLON~1.TXT")), "Our long name.txt");
    ASSERT_TRUE(PutFile(*drive, at("OURLON~1.TXT"), PatternBytes(50, 12), Stamp));
    ExpectClean(image);
    shown = MdirNames(image, where);
    EXPECT_EQ(shown["OURLON~1.TXT"], "");
    EXPECT_EQ(LongNameOf(*drive, at("OURLON~1.TXT")), "");

    EXPECT_EQ(drive->Delete(at("THEIRL~1.TXT")), FileResult::Done);
    EXPECT_EQ(drive->Delete(at("OURLON~1.TXT")), FileResult::Done);
    EXPECT_EQ(drive->Delete(at("AMUCHL~1.TXT")), FileResult::Done);
    ExpectClean(image);
    shown = MdirNames(image, where);
    EXPECT_EQ(shown.size(), 1u + sub);
    EXPECT_EQ(shown.count("AFTER.TXT"), 1u);
    // A new name takes the freed slots again, mdir none of the old pieces.
    ASSERT_TRUE(PutNamed(*drive, at("NEW~1.TXT"), PatternBytes(10, 13), "New one.txt"));
    ExpectClean(image);
    shown = MdirNames(image, where);
    EXPECT_EQ(shown.size(), 2u + sub);
    EXPECT_EQ(shown["NEW~1.TXT"], "New one.txt");
  }
}

TEST(FatLongNameTest, BrokenPiecesAreIgnoredAndCleanedUp) {
  // Two files by mtools in a 1.44M root: "Meeting notes.txt" (slots 0..2:
  // pieces 2 and 1, then MEETIN~1.TXT) and "Other file.txt" (slots 3, 4).
  ImageScratch scratch;
  std::string base = Blank(scratch);
  std::string host = scratch.Path("h");
  WriteHostFile(host, PatternBytes(1234, 3));
  for (const char* name : {"::/Meeting notes.txt", "::/Other file.txt"})
    ASSERT_EQ(RunTool("mcopy -i " + ShellQuote(base) + " " + ShellQuote(host) + " " + ShellQuote(name)).status, 0);
  const Bytes sound = ReadHostFile(base);
  ASSERT_EQ(sound[Root144 + 0], 0x42);
  ASSERT_EQ(sound[Root144 + 32], 0x01);
  ASSERT_EQ(sound[Root144 + 64], 'M');
  struct Broken {
    const char* name;
    void (*damage)(Bytes&);
  };
  const Broken cases[] = {
      {"bad checksum", [](Bytes& b) { b[Root144 + 13] ^= 1, b[Root144 + 32 + 13] ^= 1; }},
      {"out of order", [](Bytes& b) { b[Root144] = 0x41, b[Root144 + 32] = 0x02; }},
      {"last piece lost", [](Bytes& b) { b[Root144] = 0xE5; }},
      {"no end bit", [](Bytes& b) { b[Root144] = 0x02; }},
      {"lone surrogate", [](Bytes& b) { b[Root144 + 32 + 1] = 0x00, b[Root144 + 32 + 2] = 0xD8; }},
      {"forbidden character", [](Bytes& b) { b[Root144 + 32 + 1] = '/'; }},
      {"orphans of another entry", [](Bytes& b) {
         // Slot 6, the end, gets piece 1 of a name whose entry is gone.
         std::copy(b.begin() + static_cast<long>(Root144 + 32), b.begin() + static_cast<long>(Root144 + 64),
                   b.begin() + static_cast<long>(Root144 + 6 * 32));
       }},
  };
  for (const Broken& c : cases) {
    for (bool rewrite : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (rewrite ? ", rewritten" : ", deleted"));
      ImageScratch s;
      std::string image = s.Path("broken.img");
      Bytes bytes = sound;
      c.damage(bytes);
      WriteHostFile(image, bytes);
      std::unique_ptr<Drive> drive = MountImage(image);
      std::optional<std::vector<DirRecord>> records = drive->ListDirectory({});
      ASSERT_TRUE(records);
      EXPECT_EQ(records->size(), 2u);
      const bool pieceOneSound = std::string(c.name) == "orphans of another entry";
      EXPECT_EQ(LongNameOf(*drive, {"MEETIN~1.TXT"}), pieceOneSound ? "Meeting notes.txt" : "");
      EXPECT_EQ(LongNameOf(*drive, {"OTHERF~1.TXT"}), "Other file.txt");
      EXPECT_EQ(GetFile(*drive, {"MEETIN~1.TXT"}), PatternBytes(1234, 3));
      if (pieceOneSound) {
        // The orphan stands before the end, in front of no entry: writing the
        // next file right after it must not leave it as that file's name.
        ASSERT_TRUE(PutFile(*drive, {"NEXT.TXT"}, PatternBytes(4, 4), Stamp));
        EXPECT_EQ(LongNameOf(*drive, {"NEXT.TXT"}), "");
        EXPECT_EQ(drive->Delete({"NEXT.TXT"}), FileResult::Done);
      } else if (rewrite) {
        ASSERT_TRUE(PutFile(*drive, {"MEETIN~1.TXT"}, PatternBytes(10, 5), Stamp));
        EXPECT_EQ(MdirNames(image)["MEETIN~1.TXT"], "");
      } else {
        EXPECT_EQ(drive->Delete({"MEETIN~1.TXT"}), FileResult::Done);
      }
      ExpectClean(image);
      EXPECT_EQ(MdirNames(image)["OTHERF~1.TXT"], "Other file.txt");
    }
  }
}

TEST(FatLongNameTest, CaseBitsGiveANameOnlyForASoundShortName) {
  ImageScratch scratch;
  std::string base = Blank(scratch);
  std::string host = scratch.Path("h");
  WriteHostFile(host, PatternBytes(10, 1));
  ASSERT_EQ(RunTool("mcopy -i " + ShellQuote(base) + " " + ShellQuote(host) + " ::/abc.txt").status, 0);
  const Bytes sound = ReadHostFile(base);
  ASSERT_EQ(sound[Root144 + 12], 0x18);  // lower-case base and extension
  // A byte no DOS name holds: no name beside the short one; a code page's
  // letter is read in code page 850 and lower-cased as well.
  const std::vector<std::pair<std::uint8_t, std::string>> cases = {
      {'B', "abc.txt"}, {'/', ""}, {':', ""}, {0x9A, "a\u00fcc.txt"}};
  for (const auto& [byte, wanted] : cases) {
    SCOPED_TRACE(static_cast<int>(byte));
    ImageScratch s;
    std::string image = s.Path("case.img");
    Bytes bytes = sound;
    bytes[Root144 + 1] = byte;
    WriteHostFile(image, bytes);
    std::unique_ptr<Drive> drive = MountImage(image);
    std::optional<std::vector<DirRecord>> records = drive->ListDirectory({});
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 1u);
    EXPECT_EQ(LongNameOf(*drive, {(*records)[0].name}), wanted);
  }
}

namespace {

// Where the short entry of the 11 bytes stands in the image (found once).
std::size_t EntryAt(const Bytes& image, const char* shortName) {
  const auto at = std::search(image.begin(), image.end(), shortName, shortName + 11);
  EXPECT_NE(at, image.end()) << shortName;
  EXPECT_EQ(std::search(at + 1, image.end(), shortName, shortName + 11), image.end()) << shortName;
  return static_cast<std::size_t>(at - image.begin());
}

}  // namespace

TEST(FatLongNameTest, OurWritesBesideNamesByMtoolsKeepThemAndTakeOnlyBrokenPieces) {
  ImageScratch scratch;
  std::string image = Blank(scratch);
  ASSERT_EQ(RunTool("mmd -i " + ShellQuote(image) + " ::SUB").status, 0);
  // Long names by mtools in a subdirectory of 16 entries a cluster, the
  // 17 entries of the longest across a cluster's end.
  const std::vector<std::pair<std::string, std::string>> byMtools = {
      {"FIRSTO~1.TXT", "First of the directory.txt"}, {"ORPHAN~1.TXT", "Orphan to be.txt"},
      {"SOUNDA~1.DOC", "Sound after the orphan.doc"}, {"BADCHE~1.TXT", "Bad checksum here.txt"},
      {"LOSTNA~1.TXT", "Lost name.txt"},              {"YYYYYY~1.BIN", std::string(150, 'y') + ".bin"},
      {"________.TXT", "日本語ファイル名.txt"},         {"LASTSO~1.TXT", "Last sound one.txt"}};
  std::map<std::string, std::pair<std::string, Bytes>> sound;  // alias: long name and content, as mdir must show
  unsigned seed = 40;
  for (const auto& [alias, name] : byMtools) {
    const Bytes content = alias == "ORPHAN~1.TXT" ? Bytes{} : PatternBytes(600, seed++);
    std::string host = scratch.Path("h" + std::to_string(sound.size()));
    WriteHostFile(host, content);
    ToolResult r =
        RunTool("mcopy -i " + ShellQuote(image) + " " + ShellQuote(host) + " " + ShellQuote("::/SUB/" + name));
    ASSERT_EQ(r.status, 0) << name << ": " << r.output;
    sound[alias] = {name, content};
  }
  ASSERT_EQ(MdirNames(image, "::/SUB")["YYYYYY~1.BIN"], std::string(150, 'y') + ".bin");
  // Broken the ways other programs leave them: pieces whose entry a DOS
  // program deleted (ORPHAN), pieces of a wrong checksum (BADCHE), pieces
  // before an entry that took another name (LOSTNA, now PLAIN.TXT).
  Bytes bytes = ReadHostFile(image);
  bytes[EntryAt(bytes, "ORPHAN~1TXT")] = 0xE5;
  const std::size_t bad = EntryAt(bytes, "BADCHE~1TXT");
  for (std::size_t piece = bad - 32; bytes[piece + 11] == 0x0F; piece -= 32) bytes[piece + 13] ^= 0x5A;
  const std::size_t lost = EntryAt(bytes, "LOSTNA~1TXT");
  std::copy_n("PLAIN   TXT", 11, bytes.begin() + static_cast<long>(lost));
  WriteHostFile(image, bytes);
  sound.erase("ORPHAN~1.TXT");
  sound.erase("BADCHE~1.TXT");
  const Bytes lostContent = sound["LOSTNA~1.TXT"].second;
  sound.erase("LOSTNA~1.TXT");

  std::unique_ptr<Drive> drive = MountImage(image);
  EXPECT_EQ(LongNameOf(*drive, {"SUB", "BADCHE~1.TXT"}), "");
  EXPECT_EQ(LongNameOf(*drive, {"SUB", "PLAIN.TXT"}), "");
  // After each of our changes every sound name by mtools still shows, with
  // its file.
  const auto mtoolsStillReads = [&](const char* step) {
    SCOPED_TRACE(step);
    std::map<std::string, std::string> shown = MdirNames(image, "::/SUB");
    for (const auto& [alias, file] : sound) {
      EXPECT_EQ(shown[alias], file.first) << alias;
      EXPECT_EQ(Mtype(image, "::/SUB/" + (file.first.empty() ? alias : file.first)), file.second) << alias;
    }
  };
  const auto ours = [&](const std::string& alias, const std::string& name) {
    const Bytes content = PatternBytes(300, seed++);
    if (name.empty()) {
      ASSERT_TRUE(PutFile(*drive, {"SUB", alias}, content, Stamp));
    } else {
      ASSERT_TRUE(PutNamed(*drive, {"SUB", alias}, content, name));
    }
    sound[alias] = {name, content};
  };
  // The first free entry is the deleted ORPHAN's: its pieces go with our name.
  ours("NEWONE~1.TXT", "New one from us.txt");
  mtoolsStillReads("a name of ours after orphaned pieces");
  EXPECT_EQ(drive->Delete({"SUB", "BADCHE~1.TXT"}), FileResult::Done);
  mtoolsStillReads("an entry with pieces of a wrong checksum deleted");
  ours("PLAIN.TXT", "Plain now named.txt");
  EXPECT_EQ(GetFile(*drive, {"SUB", "PLAIN.TXT"}), sound["PLAIN.TXT"].second);
  EXPECT_NE(sound["PLAIN.TXT"].second, lostContent);
  mtoolsStillReads("an entry with another's pieces replaced with a name");
  EXPECT_EQ(drive->SetStamp({"SUB", "SOUNDA~1.DOC"}, Later), FileResult::Done);
  ours("OURS.TXT", "");
  mtoolsStillReads("stamped, and a plain file of ours");
  EXPECT_EQ(drive->Delete({"SUB", "YYYYYY~1.BIN"}), FileResult::Done);
  sound.erase("YYYYYY~1.BIN");
  ours("ACROSS~1.TXT", "Across the cluster line, a long name of ours that takes five entries.txt");
  mtoolsStillReads("the longest deleted, its entries taken again");

  // No broken piece is left, and nothing else is lost.
  ExpectClean(image);
  EXPECT_EQ(MdirNames(image, "::/SUB").size(), sound.size());
  for (const auto& [alias, file] : sound) {
    EXPECT_EQ(LongNameOf(*drive, {"SUB", alias}), file.first) << alias;
    EXPECT_EQ(GetFile(*drive, {"SUB", alias}), file.second) << alias;
  }
}

TEST(FatLongNameTest, ANameEqualToAnotherInEitherCaseIsNumberedAndItsEntryReadsSo) {
  ImageScratch scratch;
  std::string image = Blank(scratch);
  std::string host = scratch.Path("h");
  WriteHostFile(host, PatternBytes(10, 1));
  // A short name in code page 850 with case bits: café.txt.
  ASSERT_EQ(RunTool("mcopy -i " + ShellQuote(image) + " " + ShellQuote(host) + " ::/caf\u00e9.txt").status, 0);
  std::unique_ptr<Drive> drive = MountImage(image);
  struct Case {
    const char* alias;
    std::string longName;
    std::optional<FileWriter::StoredNames> stored;  // nullopt: as asked
  };
  const std::vector<Case> cases = {
      {"CAFE~1.TXT", "CAF\u00c9.TXT", FileWriter::StoredNames{"CAFE~1.TXT", "CAF\u00c9 (2).TXT"}},
      {"CAFE~2.TXT", "Caf\u00e9.Txt", FileWriter::StoredNames{"CAFE~2.TXT", "Caf\u00e9 (3).Txt"}},
      {"CAFE~3.TXT", "cafe.txt", std::nullopt},  // another name: no accent
  };
  unsigned seed = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.longName);
    std::unique_ptr<FileWriter> w = drive->Create({c.alias});
    ASSERT_TRUE(w);
    const Bytes bytes = PatternBytes(100, seed++);
    ASSERT_EQ(w->Write(bytes.data(), bytes.size()), 100);
    EXPECT_TRUE(w->SetLongName(c.longName));
    ASSERT_TRUE(w->Commit(Stamp));
    const std::optional<FileWriter::StoredNames> stored = w->Renamed();
    EXPECT_EQ(stored.has_value(), c.stored.has_value());
    if (stored && c.stored) {
      EXPECT_EQ(stored->dosName, c.stored->dosName);
      EXPECT_EQ(stored->ownName, c.stored->ownName);
    }
    EXPECT_EQ(LongNameOf(*drive, {c.alias}), c.stored ? c.stored->ownName : c.longName);
  }
  drive->Flush();
  ExpectClean(image);
  EXPECT_EQ(Mtype(image, "::/caf\u00e9.txt"), PatternBytes(10, 1));
  EXPECT_EQ(Mtype(image, "::/caf\u00e9 (2).txt"), PatternBytes(100, 2));
  EXPECT_EQ(Mtype(image, "::/caf\u00e9 (3).txt"), PatternBytes(100, 3));
}
