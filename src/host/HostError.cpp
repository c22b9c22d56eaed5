/*
 * Picks out the errno values that mean device failure and throws errors as DeviceError.
 */
#include "host/HostError.h"

#include <cerrno>
#include <cstring>

#include "drive/DeviceError.h"

[[noreturn]] void ThrowDeviceError(int error, const std::string& what) {
  // EROFS alone gives WriteLocked; EIO or ENOENT gives DeviceIoError.
  throw DeviceError(error == EROFS ? DosError::WriteLocked : DosError::DeviceIoError, what + ": " + std::strerror(error));
}

bool IsDeviceFailure(int error) { return error == EIO || error == EROFS; }
