#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drive/Drive.h"
#include "support/DosErrorPrint.h"
#include "support/TempTree.h"

// A temporary directory for images, removed with everything in it.
class ImageScratch : public TempTree {
 public:
  const std::string& Dir() const { return Root(); }
};

struct ToolResult {
  int status = -1;
  std::string output;  // stdout and stderr together
};

// The text quoted for the shell.
std::string ShellQuote(const std::string& text);
// Runs a shell command with mtools' geometry checks off.
ToolResult RunTool(const std::string& command);
// fsck.fat -n on the image: status 0 when it finds nothing wrong.
ToolResult CheckImage(const std::string& image);
// One entry of mdir's listing of a directory (names upper-cased; "." and ".." left out).
struct MdirEntry {
  std::string name;  // "NAME.EXT"
  bool directory = false;
  std::uint32_t size = 0;
  std::string date;  // YYYY-MM-DD
  std::string time;  // HH:MM
};
std::vector<MdirEntry> Mdir(const std::string& image, const std::string& directory = "::");
// Alias to long name as mdir lists a directory (alias alone: "").
std::map<std::string, std::string> MdirNames(const std::string& image, const std::string& directory = "::");
// mtype's bytes of a file ("::/SUB/NAME.EXT").
std::optional<std::vector<std::uint8_t>> Mtype(const std::string& image, const std::string& file);

std::vector<std::uint8_t> ReadHostFile(const std::string& path);
void WriteHostFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
// Bytes that differ from file to file and from block to block.
std::vector<std::uint8_t> PatternBytes(std::size_t size, unsigned seed);

// Writes a whole file through the drive in 2048-byte blocks; false when a
// block was not stored whole or the commit failed.
bool PutFile(Drive& drive, const DosPath& path, const std::vector<std::uint8_t>& bytes, const DosTime& stamp);
// The failure of the DeviceError the call throws; nullopt when it throws none.
std::optional<DosError> DeviceErrorOf(const std::function<void()>& call);
// Reads a whole file through the drive; nullopt when it cannot be opened or read.
std::optional<std::vector<std::uint8_t>> GetFile(Drive& drive, const DosPath& path);
