/*
 * Checks the text of a diskette set's catalogue against the source files and against what the
 * diskettes hold. The text as a whole comes first: end line, sum, first lines and row count, and a
 * failure there ends the check. Then each row marked verified is compared with its source and with
 * the file on its diskette. Findings are added to the caller's figures and faults, which are not
 * reset here, so several catalogues can be summed up.
 */
#include "CatalogueCheck.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "drive/DosName.h"
#include "drive/Sha256.h"

namespace {

std::vector<std::string> Split(const std::string& text, const std::string& by) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(by, start)) != std::string::npos; start = at + by.size())
    parts.push_back(text.substr(start, at - start));
  parts.push_back(text.substr(start));
  return parts;
}

// "%" and two hex digits stand for a byte.
std::string Decoded(const std::string& field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // A "%" with fewer than two characters after it stays as it is. Rows are split before their
    // fields are decoded, so an encoded tab cannot shift the columns.
    if (field[i] == '%' && i + 2 < field.size()) {
      out += static_cast<char>(std::strtol(field.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += field[i];
    }
  }
  return out;
}

constexpr const char* Header =
    "diskette\tpart\tparts\toffset\tsize\tmodified\tsha256\twhole_size\twhole_sha256\tverified\tstored\tpath";

}  // namespace

// The keys of sources, and of the map diskette returns, must be upper-cased paths with forward
// slashes, since both are looked up that way.
void CheckCatalogue(const std::string& where, const std::string& text, const DisketteFiles& diskette,
                    const std::map<std::string, std::string>& sources, CatalogueFigures& figures,
                    std::vector<std::string>& faults) {
  // Empty, it only keeps the catalogue's entry on a diskette not finished.
  if (text.empty()) return;
  ++figures.catalogues;
  const auto unreadable = [&](const std::string& why) {
    ++figures.unreadable;
    faults.push_back(where + " is not a whole catalogue: " + why);
  };
  // The end line's sum covers every byte before it.
  const std::size_t end = text.rfind("\r\nend\t");
  if (end == std::string::npos || text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0)
    return unreadable("no end line");
  // From "end" up to the closing line break: end + 2 skips the break before it, and 4 is that
  // break and the last one. The fields are "end", the number of rows and the sum.
  const std::vector<std::string> endLine = Split(text.substr(end + 2, text.size() - end - 4), "\t");
  std::vector<std::string> lines = Split(text.substr(0, end), "\r\n");
  if (endLine.size() != 3 || endLine[2] != Sha256::HexOf(text.substr(0, end + 2)))
    return unreadable("its end line's sum is not that of its text");
  if (lines.size() < 2 || lines[0].rfind("Korvane ", 0) != 0 || lines[1] != Header)
    return unreadable("not the catalogue's first lines");
  // The first two lines are no rows.
  if (endLine[1] != std::to_string(lines.size() - 2)) return unreadable("its end line counts other rows");

  for (std::size_t n = 2; n < lines.size(); ++n) {
    const std::vector<std::string> f = Split(lines[n], "\t");
    if (f.size() != 12) return unreadable("row " + std::to_string(n + 1) + " has not 12 columns");
    // Rows not marked verified claim nothing to check, but they still need their 12 columns.
    if (f[9] != "yes") continue;
    ++figures.verifiedRows;
    const int number = std::atoi(f[0].c_str());
    const std::uint64_t offset = std::strtoull(f[3].c_str(), nullptr, 10), size = std::strtoull(f[4].c_str(), nullptr, 10);
    // Folders as the sources name them.
    std::string path = Decoded(f[11]), stored = f[10].empty() ? path : Decoded(f[10]);
    std::replace(path.begin(), path.end(), '\\', '/');
    std::replace(stored.begin(), stored.end(), '\\', '/');
    std::string wrong;
    const std::map<std::string, ImageFile>* files = diskette(number);
    // The tests below run in order and the first that fails names the fault, so a row adds one
    // fault at most.
    const auto source = sources.find(UpperAscii(path));
    if (source == sources.end()) {
      // Comparing what is left after the offset avoids a sum that could overflow. For a source of
      // 10 bytes, offset 4 and size 7, 6 are left, too few.
      wrong = "no source of that name";
    } else if (offset > source->second.size() || source->second.size() - offset < size ||
               Sha256::HexOf(source->second.substr(offset, size)) != f[6]) {
      wrong = "its size and sum are not the source's";
    } else if (files == nullptr) {
      wrong = "its diskette is not there";
    } else if (const auto file = files->find(UpperAscii(stored)); file == files->end()) {
      wrong = "not on its diskette";
    } else if (file->second.size != size || Sha256::HexOf(file->second.content) != f[6]) {
      wrong = "its " + std::to_string(file->second.size) + " bytes on the diskette are not those the row gives";
    }
    if (!wrong.empty()) {
      ++figures.wrongRows;
      faults.push_back(where + " calls " + path + " on diskette " + f[0] + " verified: " + wrong);
    }
  }
}
