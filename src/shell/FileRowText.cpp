/*
 * Formats a FileRow's columns; a directory's Size is not read, and stamps go through StampDateText
 * and StampTimeText.
 */
#include "shell/FileRowText.h"

#include "drive/DirEntry.h"
#include "shell/ProgramState.h"

std::string SizeText(const FileRow& row) { return row.Directory ? "<DIR>" : " " + std::to_string(row.Size); }

std::string DateText(const FileRow& row) { return StampDateText(row.Stamp.Month, row.Stamp.Day, row.Stamp.Year); }

std::string TimeText(const FileRow& row) { return StampTimeText(row.Stamp.Hour, row.Stamp.Minute); }
