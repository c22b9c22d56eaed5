/*
 * Checks the rules for DOS names with tables: wildcard matching, which names are short names,
 * aliases for host names, and which entries a search mask admits. Rows are checked with EXPECT, so
 * one bad row does not hide the others.
 */
#include "drive/DosName.h"

#include <gtest/gtest.h>

#include "drive/DirEntry.h"

TEST(DosNameTest, WildcardsMatchAsBlankPaddedFields) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  // Name and pattern are compared as fields of eight and three, padded with blanks. "A?" against
  // "ABC" fails because C meets a padding blank. "*" fills only the name field with ?, so the
  // extension must be blank and README.TXT does not match. "R*E" turns into R and seven ?.
  const Case cases[] = {
      {"A?.TXT", "A.TXT", true},  // ? matches a padding blank
      {"A?.TXT", "AB.TXT", true},
      {"A?.TXT", "ABC.TXT", false},
      {"*", "README", true},
      {"*", "README.TXT", false},  // no dot: a blank extension
      {"*.*", "README", true},
      {"*.*", "README.TXT", true},
      {"*.TXT", "A.TXT", true},
      {"*.TXT", "A.TX", false},
      {"R*E.TXT", "RX.TXT", true},  // * fills the rest of its field, what follows is lost
      {"*.T*", "A.TXT", true},
      {"*.T*", "A.DOC", false},
      {"readme.txt", "README.TXT", true},
      {"README", "README.TXT", false},
      {"????????.???", "ABCDEFGH.IJK", true},
      {"?", "AB", false},
      {"*.*", ".", true},
      {"*.*", "..", true},
      {".", ".", true},
      {".", "..", false},
      {"", "A", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.matches) << c.pattern << " vs " << c.name;
  }
}

// No fields here: a dot is an ordinary character, * takes any run of characters including dots or
// none, and ? takes exactly one. So ".*.*" matches ".x.y.z", while ".?" does not match ".ab".
TEST(DosNameTest, WholeNamesMatchAsAShellMatchesThemInEitherCase) {
  const struct {
    const char* name;
    const char* pattern;
    bool matches;
  } cases[] = {
      {".profile", ".*", true},       {".profile", ".PROFILE", true}, {".profile", ".prof", false},
      {".viminfo.txt", ".v*.txt", true}, {".viminfo.txt", ".v*.doc", false}, {".a", ".?", true},
      {".ab", ".?", false},           {".x.y.z", ".*.*", true},       {"readme.txt", ".*", false},
      {".aXbXc", ".*x*c", true},      {".aXbXd", ".*x*c", false},     {".", ".*", true},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchesWholeName(c.name, c.pattern), c.matches) << c.name << " " << c.pattern;
}

TEST(DosNameTest, ShortNames) {
  // Either case will do, with one to eight characters before the dot and, if there is a dot, one
  // to three after it.
  for (const char* name : {"A", "README.TXT", "readme.txt", "12345678.123", "A~1", "$#!.{}_", "X.Y"}) {
    EXPECT_TRUE(IsShortName(name)) << name;
  }
  // "A." fails because a dot needs an extension, and ".profile" because nothing stands before the
  // dot.
  for (const char* name : {"", ".", "..", ".profile", "123456789", "A.1234", "A.B.C", "A.", "MY FILE",
                           "A+B", "A/B", "\xC3\xA9T\xC3\xA9.TXT"}) {
    EXPECT_FALSE(IsShortName(name)) << name;
  }
}

TEST(DosNameTest, AliasesOfHostNames) {
  struct Case {
    const char* host;
    int number;
    const char* alias;
  };
  // The number and its ~ must fit into the eight characters: ~12 takes three and leaves VERYL. For
  // "a+b=c.tar.gz" only the last dot splits off an extension; the rest becomes A_B_CTAR and is cut
  // to six before ~1.
  const Case cases[] = {
      {"longfilename.txt", 1, "LONGFI~1.TXT"},
      {"my file.text", 2, "MYFILE~2.TEX"},       // blanks dropped, extension cut to three
      {".bashrc", 1, "BASHRC~1"},                // a dot-file has no extension
      {"a+b=c.tar.gz", 1, "A_B_CT~1.GZ"},        // refused characters, inner dots dropped
      {"\xC3\xA9t\xC3\xA9.txt", 1, "_T_~1.TXT"},  // one _ per non-ASCII character
      {"verylongname", 12, "VERYL~12"},          // the number takes room from the name
      {"   ", 1, "_~1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AliasName(AliasBasisOf(c.host), c.number), c.alias) << c.host;
  }
}

TEST(DosNameTest, SearchAttributesAdmitHiddenSystemAndDirectoriesOnlyByMask) {
  using namespace SearchAttributes;
  struct Case {
    int attribute, mask;
    bool found;
  };
  // Hidden, System and Directory must each be in the mask if the entry has them, so a hidden
  // directory needs both bits. Archive and ReadOnly never keep an entry out, and a volume label is
  // not found even with every bit set.
  const Case cases[] = {
      {Archive, 0, true},
      {ReadOnly | Archive, 0, true},
      {Hidden | Archive, 0, false},
      {System, 0, false},
      {Directory, 0, false},
      {Directory, Directory, true},
      {Directory | Hidden, Directory, false},
      {Directory | Hidden, Directory | Hidden, true},
      {Hidden | Archive, Archive, false},  // the archive bit in a mask admits nothing more
      {VolumeLabel, 0xFF, false},
  };
  for (const Case& c : cases) EXPECT_EQ(AdmittedBy(c.attribute, c.mask), c.found) << c.attribute << "/" << c.mask;
}
