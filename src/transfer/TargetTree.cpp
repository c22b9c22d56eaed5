/*
 * Walks a kept path one backslash at a time, looking each prefix up in madeHere_ and carrying the
 * target path found there down as the parent of the next level. Make fills that map, and Made,
 * Missing and NextToMake answer from it without touching the drive's folders. NextMedium empties
 * it alone, so what madeInRun_ and ownPaths_ hold lasts across media.
 */
#include "transfer/TargetTree.h"

#include "drives/MakeDirectory.h"
#include "shell/ErrorTrap.h"
#include "shell/ProgramState.h"

const std::string* TargetTree::Made(const std::string& kept) const {
  const auto made = madeHere_.find(kept);
  return made == madeHere_.end() ? nullptr : &made->second;
}

std::size_t TargetTree::Missing(const std::string& kept) const {
  std::size_t levels = 0;
  // Each backslash closes one level, so a kept path must end in one for its last folder to count;
  // an empty path has no levels.
  for (std::size_t end = kept.find('\\'); end != std::string::npos; end = kept.find('\\', end + 1))
    if (!madeHere_.count(kept.substr(0, end + 1))) ++levels;
  return levels;
}

std::optional<std::pair<std::string, std::string>> TargetTree::NextToMake(const std::string& base,
                                                                           const std::string& kept) {
  std::string parent = targetPath_;
  for (std::size_t end = kept.find('\\'); end != std::string::npos; end = kept.find('\\', end + 1)) {
    if (const auto made = madeHere_.find(kept.substr(0, end + 1)); made != madeHere_.end()) {
      parent = made->second;
      continue;
    }
    const std::string source = base + kept.substr(0, end);
    return std::pair{parent, Trapped(state_, [&] { return state_.Dos.DirectoryOwnName(source); })};
  }
  return std::nullopt;
}

std::optional<std::string> TargetTree::Make(const std::string& base, const std::string& kept) {
  Dos& dos = state_.Dos;
  std::string parent = targetPath_;
  for (std::size_t end = kept.find('\\'); end != std::string::npos; end = kept.find('\\', end + 1)) {
    const std::string level = kept.substr(0, end + 1);
    if (const auto made = madeHere_.find(level); made != madeHere_.end()) {
      parent = made->second;
      continue;
    }
    // For "DOCS\OLD\" with end at 8, slash is 4 and start 5: dosName is "OLD", and the prefix
    // "DOCS\" is the key of the level above.
    const std::size_t slash = end == 0 ? std::string::npos : level.rfind('\\', end - 1);
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::string dosName = level.substr(start, end - start);
    const std::string source = base + kept.substr(0, end);
    const std::string own = Trapped(state_, [&] { return dos.DirectoryOwnName(source); });
    const std::optional<std::string> made = Trapped(state_, [&] { return dos.MakeNamedDirectory(parent, dosName, own); });
    // Outer levels already made stay recorded, so a later call goes on below them.
    if (!made) return std::nullopt;
    parent += *made + '\\';
    madeHere_.emplace(level, parent);
    madeInRun_.insert(level);
    const auto above = ownPaths_.find(kept.substr(0, start));
    // On a later medium the level is already known here, and emplace keeps the first entry.
    ownPaths_.emplace(level, (above == ownPaths_.end() ? std::string() : above->second) +
                                 (own.empty() ? dosName : own) + '\\');
  }
  return parent;
}

void TargetTree::MakeTargetDirectory(const std::string& path) {
  constexpr std::size_t RootLength = 3;  // "A:\\"
  // "A:\X\Y" gives "A:\X", then the whole path when no backslash is left; the search starts past
  // the root's own.
  for (std::size_t end = path.find('\\', RootLength);; end = path.find('\\', end + 1)) {
    const std::string level = path.substr(0, end);
    // Skips a bare root and the repeat that a trailing backslash would give.
    if (level.size() > RootLength && level.back() != '\\') {
      const bool exists = Trapped(state_, [&] { return state_.Dos.DirectoryExists(WithTerminator(level)); });
      int made = 0;
      if (!exists) Trapped(state_, [&] { MakeDirectory(state_.Dos, level, made); });
    }
    if (end == std::string::npos) break;
  }
}

std::string TargetTree::OwnPath(const std::string& kept) const {
  const auto own = ownPaths_.find(kept);
  return own == ownPaths_.end() ? std::string() : own->second;
}
