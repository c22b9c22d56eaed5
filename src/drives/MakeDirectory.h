#pragma once
#include <string_view>

#include "dos/FileServices.h"

// Creates the last part of the DOS path (upper-cased; its parent must exist):
// result 1 when it was created, 0 when not, also for an empty path.
void MakeDirectory(Dos& dos, std::string_view path, int& result);
