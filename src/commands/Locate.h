#pragma once
#include <string>
#include <vector>

struct ProgramState;
struct FileRow;

// Menu item 6: finds the files matching a specification in every directory of
// one drive, lists their full names and prints a hard copy on request.
void Locate(ProgramState& state);

// The printer lines of one found file: the full name from column 1, the size
// from column 50, the date from 60, the time from 70; a field whose column
// the line has already reached starts a new line.
std::vector<std::string> HardCopyLines(const FileRow& row);
