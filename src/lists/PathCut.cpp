#include "lists/PathCut.h"

std::string CutPathToFit(std::string_view path, std::size_t width) {
  if (path.size() <= width) return std::string(path);
  constexpr std::string_view Marker = "...";
  if (width <= Marker.size()) return std::string(path.substr(path.size() - width));
  // The drive and its root stay in front; the rest is kept from a backslash
  // on, so only whole directories are left out.
  const std::size_t root = path.find('\\');
  const std::size_t lastEnd = path.find_last_not_of("\\ ");
  const std::size_t last = lastEnd == std::string_view::npos ? std::string_view::npos : path.rfind('\\', lastEnd);
  if (root != std::string_view::npos && last != std::string_view::npos && last > root) {
    const std::string_view head = path.substr(0, root + 1);
    for (std::size_t from = path.find('\\', root + 1); from <= last; from = path.find('\\', from + 1)) {
      if (head.size() + Marker.size() + (path.size() - from) <= width) {
        return std::string(head) + std::string(Marker) + std::string(path.substr(from));
      }
    }
  }
  return std::string(Marker) + std::string(path.substr(path.size() - (width - Marker.size())));
}
