#include "shell/FileRowText.h"

#include "dos/DirEntry.h"
#include "shell/ProgramState.h"

std::string SizeText(const FileRow& row) { return row.directory ? "<DIR>" : " " + std::to_string(row.size); }

std::string DateText(const FileRow& row) { return StampDateText(row.stamp.month, row.stamp.day, row.stamp.year); }

std::string TimeText(const FileRow& row) { return StampTimeText(row.stamp.hour, row.stamp.minute); }
