/*
 * Gives tests a second view of a disk image by running mtools and fsck.fat through the shell and
 * parsing what they print. RunTool is the one way to those tools; arguments go through ShellQuote
 * first because the command reaches the shell as it stands. PutFile and GetFile go the other way,
 * through the Drive interface, so a test can write with one side and read with the other.
 */
#include "support/ImageFixture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "drive/DeviceError.h"
#include "drive/DosName.h"

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
  // opens them again: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

ToolResult RunTool(const std::string& command) {
  ToolResult result;
  std::string full = "MTOOLS_SKIP_CHECK=1 " + command + " 2>&1";
  FILE* pipe = ::popen(full.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  int status = ::pclose(pipe);
  // A tool ended by a signal has no exit status and gives -1, the same as a pipe that could not be
  // opened.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

ToolResult CheckImage(const std::string& image) { return RunTool("fsck.fat -n " + ShellQuote(image)); }

std::vector<MdirEntry> Mdir(const std::string& image, const std::string& directory) {
  std::vector<MdirEntry> entries;
  ToolResult r = RunTool("mdir -i " + ShellQuote(image) + " " + ShellQuote(directory));
  std::istringstream lines(r.output);
  std::string line;
  while (std::getline(lines, line)) {
    // "NAME     EXT      SIZE YYYY-MM-DD  HH:MM" with the name in 8 columns and the extension in 3.
    if (line.size() < 39 || line[0] == ' ' || line.compare(0, 9, "Directory") == 0) continue;
    MdirEntry e;
    auto trim = [](std::string_view s) { return UpperAscii(WithoutTrailingBlanks(s)); };
    std::string base = trim(line.substr(0, 8)), ext = trim(line.substr(9, 3));
    // A name without an extension gets no dot.
    e.name = ext.empty() ? base : base + "." + ext;
    if (e.name == "." || e.name == "..") continue;
    std::istringstream rest(line.substr(12));
    std::string size;
    // The stream splits at blanks, so the padding between the columns does not matter. A size that
    // is neither "<DIR>" nor a number makes stoul throw.
    rest >> size >> e.date >> e.time;
    e.directory = size == "<DIR>";
    if (!e.directory) e.size = static_cast<std::uint32_t>(std::stoul(size));
    // An hour of one digit loses its padding above: "9:05" becomes "09:05".
    if (e.time.size() == 4) e.time = "0" + e.time;
    entries.push_back(e);
  }
  return entries;
}

// Copies the file out of the image into a scratch directory and reads it there; the bytes are in
// memory before the scratch directory goes away at the return.
std::optional<std::vector<std::uint8_t>> Mtype(const std::string& image, const std::string& file) {
  ImageScratch scratch;
  std::string out = scratch.Path("out");
  ToolResult r = RunTool("mcopy -n -i " + ShellQuote(image) + " " + ShellQuote(file) + " " + ShellQuote(out));
  if (r.status != 0) return std::nullopt;
  return ReadHostFile(out);
}

// Opens at the end, so that tellg gives the size to allocate. A file that cannot be opened gives
// no bytes, just as an empty one does.
std::vector<std::uint8_t> ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

void WriteHostFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A linear congruential generator, so the same seed gives the same bytes on each run. Bits 16 to
// 23 are taken because the low bits of such a generator repeat after few steps. Seed 0 starts x at
// 1 and gives 198 as its first byte.
std::vector<std::uint8_t> PatternBytes(std::size_t size, unsigned seed) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(x >> 16);
  }
  return bytes;
}

bool PutFile(Drive& drive, const DosPath& path, const std::vector<std::uint8_t>& bytes, const DosTime& stamp) {
  std::unique_ptr<FileWriter> writer = drive.Create(path);
  if (!writer) return false;
  // 5000 bytes go out as 2048, 2048 and 904. A failure returns without Commit, and the writer is
  // destroyed uncommitted.
  for (std::size_t at = 0; at < bytes.size(); at += 2048) {
    std::size_t n = std::min<std::size_t>(2048, bytes.size() - at);
    if (writer->Write(bytes.data() + at, n) != static_cast<long>(n)) return false;
  }
  return writer->Commit(stamp);
}

std::optional<std::vector<std::uint8_t>> GetFile(Drive& drive, const DosPath& path) {
  std::unique_ptr<FileReader> reader = drive.OpenRead(path);
  if (!reader) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[2048];
  for (;;) {
    long n = reader->Read(buffer, sizeof buffer);
    // A failed read drops what was read so far, so the caller never gets part of a file.
    if (n < 0) return std::nullopt;
    if (n == 0) return bytes;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
}

// Exceptions of other types pass through to the caller.
std::optional<DosError> DeviceErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const DeviceError& e) {
    return e.error;
  }
  return std::nullopt;
}

std::map<std::string, std::string> MdirNames(const std::string& image, const std::string& directory) {
  std::map<std::string, std::string> names;
  std::istringstream lines(RunTool("mdir -i " + ShellQuote(image) + " " + ShellQuote(directory)).output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.size() < 39 || line[0] == ' ' || line.compare(0, 9, "Directory") == 0) continue;
    const std::string base = WithoutTrailingBlanks(line.substr(0, 8)), ext = WithoutTrailingBlanks(line.substr(9, 3));
    const std::string alias = UpperAscii(ext.empty() ? base : base + "." + ext);
    if (alias == "." || alias == "..") continue;
    // The first colon from column 12 on is the one in the time. The long name starts after the
    // colon, two digits of minutes and two blanks: "12:34  Long name" leaves "Long name".
    const std::size_t time = line.find(':', 12);
    std::string rest = time == std::string::npos ? "" : line.substr(time + 3);
    names[alias] = rest.size() > 2 ? rest.substr(2) : "";
  }
  return names;
}
