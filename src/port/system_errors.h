#pragma once

#include <string>

#include "base/run_error.h"

namespace torva {

// The file operations whose system errors are mapped to a run error number.
enum class FileOperation { kOpenInput, kOpenOutput, kRead, kWrite, kClose };

// Maps the system's own error code met by `operation` to the run error number:
// errno on POSIX systems, GetLastError() on Windows. On POSIX, ENOENT on an
// input open is ambiguous on its own: `directoryExists` says whether the
// directory part of the path exists. Windows tells the two apart itself, and
// its table is the same for every operation.
int runErrorNumberFor(int systemError, FileOperation operation, bool directoryExists = true);

// The system's own words for its error code: strerror on POSIX, FormatMessage
// on Windows, without a line end.
std::string systemReason(int systemError);

// The run error for a system error met by `operation`, with its reason.
inline RunError systemFailure(int systemError, FileOperation operation,
                              bool directoryExists = true) {
  return std::move(RunError(runErrorNumberFor(systemError, operation, directoryExists))
                       .because(systemReason(systemError)));
}

}  // namespace torva
