// The last error of a platform call, as Windows keeps it: a code and the
// platform's own text for it. Platform functions return false and set it.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

namespace zel {

// Windows error codes; the Linux layer maps its failures onto these so both
// builds report the same descriptions.
enum : uint32_t {
  kErrSuccess = 0,
  kErrInvalidFunction = 1,
  kErrFileNotFound = 2,
  kErrPathNotFound = 3,
  kErrAccessDenied = 5,
  kErrInvalidHandle = 6,
  kErrNotEnoughMemory = 8,
  kErrInvalidData = 13,
  kErrNotReady = 21,
  kErrSharingViolation = 32,
  kErrHandleEof = 38,
  kErrNotSupported = 50,
  kErrBadNetPath = 53,
  kErrBadNetName = 67,
  kErrFileExists = 80,
  kErrInvalidParameter = 87,
  kErrDiskFull = 112,
  kErrInsufficientBuffer = 122,
  kErrInvalidName = 123,
  kErrDirNotEmpty = 145,
  kErrAlreadyExists = 183,
  kErrFilenameTooLong = 206,
  kErrMoreData = 234,
  kErrNoMoreItems = 259,
  kErrDirectory = 267,
  kErrResourceTypeNotFound = 1813,
  kErrResourceNameNotFound = 1814,
  kErrBadPathname = 161,
  kErrKeyDeleted = 1018,
  kErrEnvVarNotFound = 203,
  kErrPrivilegeNotHeld = 1314,
};

void SetLastErrorCode(uint32_t code);
uint32_t LastErrorCode();
// Text of the last error (the platform's message for its code).
std::string LastErrorText();
// The message for a code, without the trailing line end.
std::string ErrorText(uint32_t code);

// Raised by a failed step; the error convention catches it and reports
// its description.
class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& description) : std::runtime_error(description) {}
};

// Throws Failure with the last platform error when ok is false.
inline void Check(bool ok) {
  if (!ok) throw Failure(LastErrorText());
}

}  // namespace zel
