#pragma once
#include <stdexcept>
#include <string>

// The run-time error numbers of the device failures the error trap knows;
// the number is what the user sees.
enum class DosError : int {
  DeviceTimeout = 24,  // a character device not ready
  DeviceFault = 25,    // write fault
  OutOfPaper = 27,
  BadFileName = 52,
  FileNotFound = 53,
  DeviceIoError = 57,  // every other device failure
  DiskFull = 61,
  DeviceUnavailable = 68,  // unrecognised unit
  WriteLocked = 70,        // also a sharing or lock violation
  DiskNotReady = 71,
  DiskMediaError = 72,  // unrecognised media
  PathFileAccess = 75,
  PathNotFound = 76,
};

constexpr int ErrorNumber(DosError error) { return static_cast<int>(error); }

// A device-level failure, carrying the DOS error the error trap reports.
class DeviceError : public std::runtime_error {
 public:
  explicit DeviceError(DosError error, const std::string& detail = {})
      : std::runtime_error("device error " + std::to_string(ErrorNumber(error)) +
                           (detail.empty() ? "" : ": " + detail)),
        error(error) {}
  int Number() const { return ErrorNumber(error); }
  DosError error;
};
