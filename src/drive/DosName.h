#pragma once
#include <string>
#include <string_view>

// DOS names: 8 characters, a dot and an extension of 3, upper case.

// ASCII upper case; other bytes (CP437 letters above 127 too) stay.
char UpperAscii(char c);
std::string UpperAscii(std::string_view text);
// ASCII lower case, likewise.
char LowerAscii(char c);
std::string LowerAscii(std::string_view text);

// The text without the blanks at its end (a name field's padding).
std::string WithoutTrailingBlanks(std::string_view text);

// A character DOS allows in a name (ASCII only; the port's names are ASCII).
bool IsNameCharacter(char c);

// "NAME.EXT" or "NAME": 1..8 name characters, optionally a dot and 1..3
// more, each allowed in a DOS name (either case).
bool IsShortName(std::string_view name);
// The same, where bytes of 0x80 and up (letters of a DOS code page, as a FAT
// image's short names hold them) count as name characters too.
bool IsOemShortName(std::string_view name);

// The 11-character blank-padded name and extension fields of a name, or of
// a search pattern: there `*` fills the rest of its field with `?`, and a
// pattern without a dot has a blank extension. "." and ".." keep their dots
// in the name field.
std::string NameFields(std::string_view name);

// Whether a name matches a pattern: both as fields, `?` matching any
// character including a padding blank.
bool MatchesPattern(std::string_view name, std::string_view pattern);

// Whether a host name matches a pattern as a whole, as a shell matches it:
// `*` any run of characters, `?` any one; ASCII letters in either case.
bool MatchesWholeName(std::string_view name, std::string_view pattern);

// The short alias of a host name that is no DOS name, before numbering: up
// to six name characters and up to three of the extension, blanks and dots
// dropped, characters DOS does not allow as `_`.
struct AliasBasis {
  std::string name;       // 1..6 characters
  std::string extension;  // 0..3 characters
};
AliasBasis AliasBasisOf(std::string_view hostName);

// The basis with ~number: the name part shortened so that the whole stays
// within 8 characters.
std::string AliasName(const AliasBasis& basis, int number);

// Whether an entry with these attribute bits is found by a search with this
// mask: its hidden, system and directory bits must all be in the mask;
// volume labels are never found.
bool AdmittedBy(int attribute, int mask);
