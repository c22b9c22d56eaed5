#pragma once
#include <string>

struct FileRow;

// The columns of a file row as lists, print-outs and logs show them.
std::string SizeText(const FileRow& row);  // " 1234", or "<DIR>" for a directory
std::string DateText(const FileRow& row);  // "mm/dd/yy"
std::string TimeText(const FileRow& row);  // "hh:mm"
