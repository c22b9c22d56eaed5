#pragma once
#include <string>

// Failures that no result code can stand for.
[[noreturn]] void ThrowDeviceError(int error, const std::string& what);
bool IsDeviceFailure(int error);
