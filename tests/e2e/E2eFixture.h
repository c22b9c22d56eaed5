#pragma once
// Fixture drives for the end-to-end tests: FAT images made and read by
// dosfstools and mtools, and host files' stamps read back. Host trees are
// built with support/TempTree.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "VtermHarness.h"

// A text for /bin/sh that stands for exactly `text`.
std::string Quoted(const std::string& text);
std::string Quoted(const std::filesystem::path& path);
// Runs a shell command (mtools told not to fuss over geometry); true when it
// exits with 0. Its output is thrown away, or kept in `output`.
bool Succeeds(const std::string& command);
bool Succeeds(const std::string& command, std::string& output);

// A file of the size with all its blocks allocated and reading as zeros,
// made at once: a copy moves every byte of it, as of a file of data (one of
// holes alone, as resize_file makes, is copied as the holes it is).
void AllocatedFile(const std::filesystem::path& path, std::uintmax_t size);

// The local date and time of a file's last change as "mm/dd/yy hh:mm".
std::string LocalStamp(const std::filesystem::path& path);

// A blank FAT diskette image of `kilobytes` (360, 720, 1200, 1440, 2880),
// with a volume label unless it is empty.
void MakeImage(const std::filesystem::path& image, int kilobytes, const std::string& label);
// Copies a host file into an image (keeping its time stamp) / makes a directory there.
void PutIntoImage(const std::filesystem::path& image, const std::filesystem::path& file,
                  const std::string& dosPath);
void MakeImageDirectory(const std::filesystem::path& image, const std::string& dosPath);
// The content of a file in an image; false when it is not there.
bool ReadFromImage(const std::filesystem::path& image, const std::string& dosPath, std::string& content);
// The date and time of a file in an image as "mm/dd/yy hh:mm", empty when it is not there.
std::string ImageStamp(const std::filesystem::path& image, const std::string& dosPath);
// fsck.fat -n finds nothing wrong with the image.
bool ImageIsClean(const std::filesystem::path& image);

// Waits until the status line's message area begins with the text.
bool StatusShows(VtermHarness& h, const std::string& text, std::chrono::milliseconds patience);
// At the main menu: starts Copy and answers its dialogue from the
// substitution question to the target directory (no list, the source drive,
// *.*, no exclusion, the target drive, its root). Where the source drive has
// subdirectories, the picker's line pickerLine is flagged (0 the root), or
// with a branch (a path as the picker shows it, `\` or `\DOCS\`) it is
// flagged with `+`; a target directory other than the root is typed; `move`
// starts Move, the item below Copy, instead. Empty when every prompt came;
// else the screen at the first one that did not.
std::string AnswerCopyDialogue(VtermHarness& h, char source, char target, std::chrono::milliseconds patience,
                               int pickerLine = -1, const std::string& targetDirectory = "",
                               const std::string& branch = "", bool move = false);
// In the directory picker, its bar on the first line: moves the bar down to
// the directory, flags it as a branch and ends the choice.
bool FlagBranch(VtermHarness& h, const std::string& directory, std::chrono::milliseconds patience);
// Once a Copy or Move has begun: presses a key at every diskette prompt
// until the run is back at the main menu. The prompts answered, or -1 when
// the run got stuck.
int AnswerDiskettePrompts(VtermHarness& h, std::chrono::milliseconds patience);
// Waits until the status line and the target line are blank again, as the
// main menu leaves them.
bool BackAtTheMenu(VtermHarness& h, std::chrono::milliseconds patience);
// The last line of a Copy's or Move's log, its CR LF included, as a pattern:
// "3 files, 1,234 bytes, 2 diskettes, 0:05, no errors".
inline constexpr const char* SummaryLine =
    R"([0-9,]+ files?, [0-9,]+ bytes?, ([0-9,]+ diskettes?, )?[0-9]+:[0-9]{2}(:[0-9]{2})?, (no errors|[0-9,]+ errors?)\r\n)";
// A file in an image's root as mtools sees it.
struct ImageFile {
  std::uint64_t size = 0;  // as its directory entry gives it
  std::string content;     // as mtools reads it
  std::string listing;     // its line of mdir, date and time included
};
// Every file in an image's root under its upper-case 8.3 name ("NAME.EXT");
// false when mtools cannot list the image.
bool ReadImageRoot(const std::filesystem::path& image, std::map<std::string, ImageFile>& files);
// Every file of the image, those below folders under their upper-case path
// ("SUB/DEEP/NAME.EXT"), the root's as ReadImageRoot names them.
bool ReadImageTree(const std::filesystem::path& image, std::map<std::string, ImageFile>& files);
