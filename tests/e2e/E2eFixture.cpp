/*
 * Drives the program through its screen and looks at the diskette images with mtools and
 * dosfstools instead of the program's own code. The image helpers build a quoted shell command and
 * run it through Succeeds; those that make or fill an image throw when it fails, while those that
 * read report it in their result. The screen helpers wait for a prompt before each key, since a
 * key sent early could reach another prompt. They share no state beyond the harness and must be
 * called in the order of the dialogue.
 */
#include "E2eFixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdio.h>
#include <sys/stat.h>

#include <array>
#include <ctime>
#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>

#include "drive/DosName.h"

namespace fs = std::filesystem;

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  // Inside single quotes the shell takes all but the quote itself literally, so that one closes
  // the string, is escaped and opens it again: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string Quoted(const fs::path& path) { return Quoted(path.string()); }

bool Succeeds(const std::string& command, std::string& output) {
  output.clear();
  // The setting and the redirection hold for one simple command, so a pipeline must not be passed
  // here. Error messages are dropped.
  FILE* pipe = popen(("MTOOLS_SKIP_CHECK=1 " + command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return false;
  std::array<char, 4096> buffer;
  for (std::size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) output.append(buffer.data(), n);
  // pclose gives the wait status, which is 0 only for a normal end with exit code 0. The output
  // read so far stays with the caller even on failure.
  return pclose(pipe) == 0;
}

bool Succeeds(const std::string& command) {
  std::string ignored;
  return Succeeds(command, ignored);
}

std::string LocalStamp(const fs::path& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return "";
  std::tm local{};
  localtime_r(&st.st_mtime, &local);
  char text[32];
  // tm_mon counts from 0 and tm_year from 1900, so 1989 gives 89 and 2026, held as 126, gives 26.
  std::snprintf(text, sizeof text, "%02d/%02d/%02d %02d:%02d", local.tm_mon + 1, local.tm_mday,
                local.tm_year % 100, local.tm_hour, local.tm_min);
  return text;
}

void MakeImage(const fs::path& image, int kilobytes, const std::string& label) {
  const std::string named = label.empty() ? "" : " -n " + Quoted(label);
  if (!Succeeds("mkfs.fat -C" + named + " " + Quoted(image) + " " + std::to_string(kilobytes))) {
    throw std::runtime_error("mkfs.fat " + image.string());
  }
}

void PutIntoImage(const fs::path& image, const fs::path& file, const std::string& dosPath) {
  // -m keeps the host file's modification time, on which the stamp checks rest. "::" is the image
  // named by -i.
  if (!Succeeds("mcopy -m -i " + Quoted(image) + " " + Quoted(file) + " " + Quoted("::" + dosPath))) {
    throw std::runtime_error("mcopy into " + image.string());
  }
}

void MakeImageDirectory(const fs::path& image, const std::string& dosPath) {
  if (!Succeeds("mmd -i " + Quoted(image) + " " + Quoted("::" + dosPath))) {
    throw std::runtime_error("mmd in " + image.string());
  }
}

bool ReadFromImage(const fs::path& image, const std::string& dosPath, std::string& content) {
  return Succeeds("mtype -i " + Quoted(image) + " " + Quoted("::" + dosPath), content);
}

std::string ImageStamp(const fs::path& image, const std::string& dosPath) {
  std::string listing;
  if (!Succeeds("mdir -i " + Quoted(image) + " " + Quoted("::" + dosPath), listing)) return "";
  // Finds "1989-03-17  10:05" and leaves out the century, which gives "03/17/89 10:05", the same
  // form as LocalStamp.
  static const std::regex stamp(R"((\d\d)(\d\d)-(\d\d)-(\d\d) +(\d\d):(\d\d))");
  std::smatch found;
  if (!std::regex_search(listing, found, stamp)) return "";
  return found[3].str() + "/" + found[4].str() + "/" + found[2].str() + " " + found[5].str() + ":" +
         found[6].str();
}

// With -n fsck.fat only checks and never repairs, so looking does not change the image.
bool ImageIsClean(const fs::path& image) { return Succeeds("fsck.fat -n " + Quoted(image)); }

bool StatusShows(VtermHarness& h, const std::string& text, std::chrono::milliseconds patience) {
  return h.WaitFor([&] { return h.Text(23, 16, 59).rfind(text, 0) == 0; }, patience);
}

// Returns an empty string once all is answered, else the screen at the prompt that never came. It
// stops after the target directory; the questions behind that are the caller's.
std::string AnswerCopyDialogue(VtermHarness& h, char source, char target, std::chrono::milliseconds patience,
                               int pickerLine, const std::string& targetDirectory, const std::string& branch,
                               bool move) {
  if (!h.WaitFor([&] { return h.Text(7, 8, 12) == " Copy       "; }, patience)) return h.Dump();
  h.Send(move ? "\x1b[B\r" : "\r");
  if (!StatusShows(h, "Use substitution list [y/n]?", patience)) return h.Dump();
  h.Send("n");
  if (!h.WaitFor([&] { return h.Text(9, 22, 37) == "Please select drive letter or [Q]uit>"; }, patience)) {
    return h.Dump();
  }
  h.Send(std::string(1, source));
  if (pickerLine >= 0) {
    if (!StatusShows(h, "Use SPACE BAR to flag a single directory.", patience)) return h.Dump();
    std::string keys;
    for (int i = 0; i < pickerLine; ++i) keys += "\x1b[B";
    h.Send(keys + " \r");
  }
  if (!branch.empty() && !FlagBranch(h, branch, patience)) return h.Dump();
  if (!StatusShows(h, "Enter file specification:", patience)) return h.Dump();
  h.Send("*.*\r");
  if (!StatusShows(h, "Exclude files with:", patience)) return h.Dump();
  h.Send("\r");
  if (!StatusShows(h, "Target Drive:", patience)) return h.Dump();
  h.Send(std::string(1, target));
  if (!StatusShows(h, "Target directory (RETURN if Root)", patience)) return h.Dump();
  h.Send(targetDirectory + "\r");
  return "";
}

namespace {

// The picker's rows of directories and the bar's colour (black on light grey).
constexpr int PickerTop = 7, PickerBottom = 16, PickerText = 23, PickerWidth = 45, BarBackground = 7;

// The row the bar stands on, 0 when none shows.
int BarRow(const VtermHarness& h) {
  for (int row = PickerTop; row <= PickerBottom; ++row)
    if (h.Background(row, PickerText) == BarBackground) return row;
  // No row of the picker is 0, so it can stand for a bar not drawn yet.
  return 0;
}

std::string Trimmed(std::string text) {
  // For a text of blanks only, npos + 1 wraps to 0 and everything is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace

bool FlagBranch(VtermHarness& h, const std::string& directory, std::chrono::milliseconds patience) {
  if (!StatusShows(h, "Use SPACE BAR to flag a single directory.", patience)) return false;
  if (!h.WaitFor([&] { return BarRow(h) == PickerTop; }, patience)) return false;
  // Down until the bar is on the directory; past the list's end a Down
  // changes nothing, and the wait for a change fails.
  while (Trimmed(h.Text(BarRow(h), PickerText, PickerWidth)) != directory) {
    const int row = BarRow(h);
    const std::string was = h.Text(row, PickerText, PickerWidth);
    h.Send("\x1b[B");
    // Either change will do: the bar moves to another row, or it stays at the edge while the list
    // scrolls and the text under it changes.
    if (!h.WaitFor([&] { return BarRow(h) != 0 && (BarRow(h) != row || h.Text(row, PickerText, PickerWidth) != was); },
                   patience)) {
      return false;
    }
  }
  const int row = BarRow(h);
  h.Send("+");
  if (!h.WaitFor([&] { return h.Text(row, PickerText - 1, 1) == "+"; }, patience)) return false;
  h.Send("\r");
  return true;
}

// Returns how many prompts were answered, 0 when the menu came back without one, and -1 when a
// wait ran out.
int AnswerDiskettePrompts(VtermHarness& h, std::chrono::milliseconds patience) {
  const auto prompted = [&] { return h.Text(23, 16, 59).find("Insert diskette") != std::string::npos; };
  for (int answered = 0;; ++answered) {
    if (!h.WaitFor([&] { return prompted() || BackAtTheMenu(h, std::chrono::milliseconds(0)); }, patience)) return -1;
    if (!prompted()) return answered;
    h.Send(" ");
    // The prompt must go before the next look, or the same one would be answered and counted
    // twice.
    if (!h.WaitFor([&] { return !prompted(); }, patience)) return -1;
  }
}

bool BackAtTheMenu(VtermHarness& h, std::chrono::milliseconds patience) {
  return h.WaitFor([&] { return h.Text(23, 16, 59).find_first_not_of(' ') == std::string::npos &&
                                h.Text(19, 16, 59).find_first_not_of(' ') == std::string::npos; },
                   patience);
}

namespace {

// The files of an mdir listing of the image (recursive where "-/"), and
// their contents as mcopy gives them.
bool ReadImageFiles(const fs::path& image, bool tree, std::map<std::string, ImageFile>& files) {
  files.clear();
  std::string listing;
  if (!Succeeds(std::string("mdir ") + (tree ? "-/ " : "") + "-a -i " + Quoted(image) + " ::", listing)) {
    // A recursive listing of an empty image fails; its root says so.
    if (!tree || !Succeeds("mdir -a -i " + Quoted(image) + " ::", listing)) return false;
    // An image without files is a good result with an empty map; any other failure is not.
    return listing.find("\nNo files\n") != std::string::npos;
  }
  // "NAME     EXT      1234 2026-12-24  13:52"; the name has no blanks in it.
  static const std::regex line(R"(^(\S+) +(\S*) +(\d+) +\d{4}-\d\d-\d\d +\d+:\d\d)");
  static const std::regex folder(R"(^Directory for ::/(.*)$)");
  std::string below;  // the folder being listed, with its "/"
  std::size_t start = 0;
  for (std::size_t end; (end = listing.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string text = listing.substr(start, end - start);
    std::smatch found;
    if (std::regex_search(text, found, folder)) {
      // "Directory for ::/WORK" puts "WORK/" before the names that follow, and the root puts
      // nothing.
      below = found[1].length() > 0 ? UpperAscii(found[1].str()) + "/" : "";
      continue;
    }
    if (!std::regex_search(text, found, line)) continue;
    std::string name = found[1].str() + (found[2].length() > 0 ? "." + found[2].str() : "");
    // Size and line come from the directory entry; the content is filled in below and stays empty
    // if the file cannot be read.
    files[below + UpperAscii(name)] = {std::stoull(found[3].str()), "", text};
  }
  if (files.empty()) return true;
  char pattern[] = "/tmp/korvane-e2e-mcopy-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return false;
  const fs::path out = pattern;
  if (Succeeds(std::string("mcopy ") + (tree ? "-s " : "") + "-n -i " + Quoted(image) + " '::*' " +
               Quoted(out.string() + "/"))) {
    for (const auto& entry : fs::recursive_directory_iterator(out)) {
      if (!entry.is_regular_file()) continue;
      // The path below the temporary directory, in capitals, is the key made from the listing,
      // such as WORK/OLD/A.TXT.
      const auto file = files.find(UpperAscii(fs::relative(entry.path(), out).string()));
      if (file == files.end()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      file->second.content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  } else {
    // mcopy gives up on the rest at the first file it cannot read.
    for (auto& [name, file] : files) ReadFromImage(image, name, file.content);
  }
  fs::remove_all(out);
  return true;
}

}  // namespace

bool ReadImageRoot(const fs::path& image, std::map<std::string, ImageFile>& files) {
  return ReadImageFiles(image, false, files);
}

bool ReadImageTree(const fs::path& image, std::map<std::string, ImageFile>& files) {
  return ReadImageFiles(image, true, files);
}

void AllocatedFile(const std::filesystem::path& path, std::uintmax_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // Failure is not reported; the caller finds no new file of that size.
  if (fd < 0) return;
  // Where blocks cannot be allocated ahead, holes are the next best.
  const bool made = posix_fallocate(fd, 0, static_cast<off_t>(size)) == 0 || ftruncate(fd, static_cast<off_t>(size)) == 0;
  close(fd);
  // A file that did not get its full size is removed, not left behind short.
  if (!made) std::filesystem::remove(path);
}
