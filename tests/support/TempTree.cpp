/*
 * Builds and takes down a real directory tree for tests, and runs code in it without root's
 * rights. The constructor makes the root, and the other methods turn relative paths into host
 * paths through Path before they touch the disk. Set-up steps that check for failure throw, so a
 * test does not go on with half a tree, while the destructor ignores errors and removes what it
 * can.
 */
#include "support/TempTree.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

TempTree::TempTree() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/korvane-tree-XXXXXX";
  // mkdtemp writes the final name over the X's, so it needs the string's own buffer.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  // Links in the temporary path are resolved here, so Root() compares equal to paths that were
  // resolved elsewhere.
  root_ = fs::canonical(pattern).string();
  chmod(root_.c_str(), 0755);  // readable by an unprivileged test user too
}

TempTree::~TempTree() {
  std::error_code ignored;
  // Each directory gets its permissions back when it is visited, before the increment steps into
  // it; a directory of mode 0 can thus still be emptied.
  for (auto it = fs::recursive_directory_iterator(root_, fs::directory_options::skip_permission_denied, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // Changing permissions follows a link and would alter a target that may lie outside the tree.
    if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(root_, ignored);
}

std::string TempTree::Path(const std::string& relative) const {
  return relative.empty() ? root_ : root_ + "/" + relative;
}

void TempTree::File(const std::string& relative, const std::string& content) {
  const fs::path path = Path(relative);
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void TempTree::Directory(const std::string& relative) { fs::create_directories(Path(relative)); }

void TempTree::Link(const std::string& target, const std::string& relative) {
  const fs::path path = Path(relative);
  fs::create_directories(path.parent_path());
  // The target is stored as given: it may be missing, and a relative one counts from the link's
  // own directory.
  fs::create_symlink(target, path);
}

void TempTree::Fifo(const std::string& relative) {
  if (mkfifo(Path(relative).c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed");
}

void TempTree::Socket(const std::string& relative) {
  const std::string path = Path(relative);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path must leave room for its closing zero in the fixed array.
  if (path.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long");
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  const bool bound = sock >= 0 && bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  if (sock >= 0) close(sock);
  if (!bound) throw std::runtime_error("socket bind failed");
}

void TempTree::Stamp(const std::string& relative, int year, int month, int day, int hour, int minute,
                     int second) {
  std::tm local{};
  // tm counts years from 1900 and months from 0: March 1989 is 89 and 2.
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // Lets mktime find out whether summer time held on that date.
  local.tm_isdst = -1;
  const timeval when{std::mktime(&local), 0};
  const timeval times[2] = {when, when};
  // Stamps a link itself, not the file it points to.
  if (lutimes(Path(relative).c_str(), times) != 0) throw std::runtime_error("lutimes failed");
}

void TempTree::Mode(const std::string& relative, unsigned mode) { chmod(Path(relative).c_str(), mode); }

void TempTree::Remove(const std::string& relative) { fs::remove_all(Path(relative)); }

bool TempTree::Exists(const std::string& relative) const {
  std::error_code ignored;
  // The link is not followed, so one with a missing target still exists.
  return fs::exists(fs::symlink_status(Path(relative), ignored));
}

// A file that cannot be opened reads as empty text.
std::string TempTree::Read(const std::string& relative) const {
  std::ifstream in(Path(relative), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int AsUnprivileged(const std::function<int()>& function) {
  if (geteuid() != 0) return function();
  const pid_t child = fork();
  if (child < 0) return -1000;
  if (child == 0) {
    // The group goes first: once the user is no longer root, the group can no longer be changed.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(200);
    // _exit runs no destructors, so the child cannot remove the tree its parent still uses. Only
    // eight bits pass: -5 travels as 251 and is turned back through signed char.
    _exit(function() & 0xFF);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1000;
  const int code = WEXITSTATUS(status);
  return code == 200 ? -1000 : static_cast<int>(static_cast<signed char>(code));
}

// Stops at a count of 0 or below, so a failing read gives the text up to that point.
std::string ReadAll(FileReader& reader) {
  std::string text;
  std::uint8_t block[512];
  long got;
  while ((got = reader.Read(block, sizeof block)) > 0) text.append(reinterpret_cast<char*>(block), got);
  return text;
}
