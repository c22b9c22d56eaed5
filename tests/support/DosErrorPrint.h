#pragma once
#include <ostream>

#include "drive/DeviceError.h"

// A failed expectation shows the number the user would see.
inline void PrintTo(DosError error, std::ostream* out) { *out << "DOS error " << ErrorNumber(error); }
