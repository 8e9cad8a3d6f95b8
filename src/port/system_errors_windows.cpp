/*
 * Sorts GetLastError() codes into run error numbers and fetches the system's text for them. The
 * operation and the directory flag go unused, since the code alone decides the number.
 */
#include <windows.h>

#include "base/run_error.h"
#include "port/system_errors.h"

namespace torva {

int runErrorNumberFor(int systemError, FileOperation, bool) {
  switch (static_cast<DWORD>(systemError)) {
    case ERROR_FILE_NOT_FOUND:
      return error::kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
      return error::kNoDirectory;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return error::kAccessDenied;
    case ERROR_TOO_MANY_OPEN_FILES:
      return error::kTooManyFiles;
    case ERROR_WRITE_PROTECT:
      return error::kReadOnly;
    case ERROR_NOT_READY:  // a removable drive with nothing in it
      return error::kDriveNotReady;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return error::kIllegalName;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return error::kDiskFull;
    default:
      return error::kOtherFailure;
  }
}

std::string systemReason(int systemError) {
  char* text = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
  // through this argument, hence the cast of &text and the LocalFree below. No arguments are
  // passed, so placeholders such as %1 must be left as they stand.
  const DWORD size = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(systemError), 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string reason = size > 0 && text != nullptr ? std::string(text, size) : std::string();
  ::LocalFree(text);
  // The system's messages end with a full stop and CR LF.
  while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n' ||
                             reason.back() == ' ' || reason.back() == '.')) {
    reason.pop_back();
  }
  // A code without a text still gives a reason that names its number.
  if (reason.empty()) reason = "system error " + std::to_string(systemError);
  return reason;
}

}  // namespace torva
