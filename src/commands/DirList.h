#pragma once
#include <string>

struct ProgramState;
struct FileRow;

// Menu item 3: lists the files of one directory, with a print-out on request
// when the list is longer than ten lines.
void DirList(ProgramState& state);

// The 49-character line of one file: name, size from column 21, date from
// column 33, time from column 45.
std::string DirListLine(const FileRow& row);
