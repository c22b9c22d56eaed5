#pragma once
#include <ostream>

#include "drive/DeviceError.h"
#include "drive/FileResult.h"

// A failed expectation shows the number the user would see.
inline void PrintTo(DosError error, std::ostream* out) { *out << "DOS error " << ErrorNumber(error); }
inline void PrintTo(FileResult result, std::ostream* out) { *out << "file result " << static_cast<int>(result); }
