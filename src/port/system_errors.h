#pragma once

namespace torva {

// The file operations whose system errors are mapped to a run error number.
enum class FileOperation { kOpenInput, kOpenOutput, kRead, kWrite, kClose };

// Maps the system's own error code met by `operation` to the run error number:
// errno on POSIX systems, GetLastError() on Windows. On POSIX, ENOENT on an
// input open is ambiguous on its own: `directoryExists` says whether the
// directory part of the path exists. Windows tells the two apart itself, and
// its table is the same for every operation.
int runErrorNumberFor(int systemError, FileOperation operation, bool directoryExists = true);

}  // namespace torva
