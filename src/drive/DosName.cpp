/*
 * Checks, compares and shortens file names byte by byte in ASCII, without regard to the locale. A
 * DOS search goes through fixed columns: NameFields brings name and pattern to 11 characters,
 * which MatchesPattern compares one by one. For host names, AliasBasisOf reduces the name once and
 * AliasName adds a number, so a caller can try several numbers on one basis. MatchesWholeName
 * works on the undivided text, where a dot is an ordinary character.
 */
#include "drive/DosName.h"

#include <cstring>

#include "drive/DirEntry.h"

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = UpperAscii(c);
  return upper;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = LowerAscii(c);
  return lower;
}

std::string WithoutTrailingBlanks(std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1));
}

bool IsNameCharacter(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  // strchr also finds the terminating 0 of its list, so the character 0 has to be ruled out first.
  return c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

namespace {

bool AllNameCharacters(std::string_view part, bool oem = false) {
  for (char c : part) {
    if (!IsNameCharacter(c) && !(oem && static_cast<unsigned char>(c) >= 0x80)) return false;
  }
  return true;
}

// One field of a pattern or name, blank-padded to its width.
std::string Field(std::string_view part, std::size_t width) {
  std::string field;
  for (char c : part) {
    if (field.size() == width) break;
    if (c == '*') {
      field.resize(width, '?');
      break;
    }
    field.push_back(UpperAscii(c));
  }
  field.resize(width, ' ');
  return field;
}

// The characters of a host name part that may stand in an alias: blanks and
// dots dropped, other characters DOS refuses (a multi-byte character counts
// as one) become '_'.
std::string AliasCharacters(std::string_view part) {
  std::string out;
  for (unsigned char c : part) {
    if (c == ' ' || c == '.') continue;
    if (c >= 0x80) {
      if ((c & 0xC0) != 0x80) out.push_back('_');  // continuation bytes add nothing
      continue;
    }
    const char ch = static_cast<char>(c);
    out.push_back(IsNameCharacter(ch) ? UpperAscii(ch) : '_');
  }
  return out;
}

}  // namespace

namespace {

bool ShortName(std::string_view name, bool oem) {
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  if (base.empty() || base.size() > 8 || !AllNameCharacters(base, oem)) return false;
  if (dot == std::string_view::npos) return true;
  const std::string_view extension = name.substr(dot + 1);
  // A second dot is refused here because a dot is no name character: "A.B.C" has the extension
  // "B.C".
  return !extension.empty() && extension.size() <= 3 && AllNameCharacters(extension, oem);
}

}  // namespace

bool IsShortName(std::string_view name) { return ShortName(name, false); }

bool IsOemShortName(std::string_view name) { return ShortName(name, true); }

std::string NameFields(std::string_view name) {
  // Splitting these at their first dot would leave the name field blank.
  if (name == "." || name == "..") return Field(name, 8) + "   ";
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return Field(name, 8) + "   ";
  std::string_view extension = name.substr(dot + 1);
  // Only the part up to a second dot counts, so "A.B.C" gets the same fields as "A.B".
  extension = extension.substr(0, extension.find('.'));
  return Field(name.substr(0, dot), 8) + Field(extension, 3);
}

// With "*.*" all 11 columns are '?', so "README" matches too, its blank extension included; "*"
// alone leaves the extension blank and finds only names without one.
bool MatchesPattern(std::string_view name, std::string_view pattern) {
  const std::string n = NameFields(name);
  const std::string p = NameFields(pattern);
  for (std::size_t i = 0; i < n.size(); ++i) {
    if (p[i] != '?' && p[i] != n[i]) return false;
  }
  return true;
}

// ".my file.tar.gz" loses its leading dot and splits at the last one: "my file.tar" becomes
// MYFILETAR, cut to MYFILE, with the extension GZ.
AliasBasis AliasBasisOf(std::string_view hostName) {
  std::string_view rest = hostName;
  while (!rest.empty() && rest.front() == '.') rest.remove_prefix(1);
  std::string_view base = rest, extension;
  const std::size_t dot = rest.rfind('.');
  if (dot != std::string_view::npos) {
    base = rest.substr(0, dot);
    extension = rest.substr(dot + 1);
  }
  AliasBasis basis{AliasCharacters(base), AliasCharacters(extension)};
  if (basis.name.empty()) basis.name = "_";
  if (basis.name.size() > 6) basis.name.resize(6);
  if (basis.extension.size() > 3) basis.extension.resize(3);
  return basis;
}

std::string AliasName(const AliasBasis& basis, int number) {
  const std::string tail = "~" + std::to_string(number);
  // MYFILE with 1 gives MYFILE~1, with 12 MYFIL~12. The size test keeps the unsigned subtraction
  // from wrapping when the tail alone fills the 8 characters.
  std::string alias = basis.name.substr(0, tail.size() < 8 ? 8 - tail.size() : 0) + tail;
  if (!basis.extension.empty()) alias += "." + basis.extension;
  return alias;
}

bool AdmittedBy(int attribute, int mask) {
  if (attribute & SearchAttributes::VolumeLabel) return false;
  const int guarded = SearchAttributes::Hidden | SearchAttributes::System | SearchAttributes::Directory;
  // Read-only and archive bits are outside the guarded set and never hide an entry. A hidden
  // directory (18) under mask 16 leaves 2 and is refused.
  return (attribute & guarded & ~mask) == 0;
}

bool MatchesWholeName(std::string_view name, std::string_view pattern) {
  // The last star seen and where the name stood then: on a mismatch the
  // star takes one character more.
  std::size_t n = 0, p = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || UpperAscii(pattern[p]) == UpperAscii(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      // For "aab" against "*ab" the second 'a' fails against 'b', so the star takes the first 'a'
      // and matching resumes at the second. Going back to the last star is enough, as it can
      // absorb whatever an earlier one would have.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // With the name used up, a leftover '?' or letter still fails: "AB" does not match "AB?".
  return p == pattern.size();
}
