/*
 * Checks the run error number that runErrorNumberFor gives for Windows error codes. Every code in
 * the table is tried with five file operations and must give the same number for each, so here the
 * code alone decides the result.
 */
#include <gtest/gtest.h>

#include "base/run_error.h"
#include "port/system_errors.h"

namespace torva {
namespace {

// The codes as Windows numbers them, written out here so that the table is
// checked against the system's documentation rather than against itself.
TEST(RunErrorNumber, MapsWindowsErrorsByClass) {
  struct Case {
    const char* name;
    int code;
    int expected;
  };
  // Windows tells a missing file, 2, from a missing path, 3, so no look at the directory is needed
  // to part them. The last six rows must fall to the general number, among them 80 and 53, which
  // also concern files and paths.
  const Case cases[] = {
      {"file not found", 2, error::kFileNotFound},
      {"path not found", 3, error::kNoDirectory},
      {"too many open files", 4, error::kTooManyFiles},
      {"access denied", 5, error::kAccessDenied},
      {"write-protected", 19, error::kReadOnly},
      {"drive not ready", 21, error::kDriveNotReady},
      {"sharing violation", 32, error::kAccessDenied},
      {"lock violation", 33, error::kAccessDenied},
      {"handle disk full", 39, error::kDiskFull},
      {"disk full", 112, error::kDiskFull},
      {"invalid name", 123, error::kIllegalName},
      {"bad path name", 161, error::kIllegalName},
      {"name too long", 206, error::kIllegalName},
      {"invalid handle", 6, error::kOtherFailure},
      {"general failure", 31, error::kOtherFailure},
      {"invalid parameter", 87, error::kOtherFailure},
      {"file exists", 80, error::kOtherFailure},
      {"network path not found", 53, error::kOtherFailure},
  };
  for (const Case& c : cases) {
    // The argument for the directory is left at its default. With 18 codes and five operations
    // this makes 90 checks.
    for (const FileOperation operation :
         {FileOperation::kOpenInput, FileOperation::kOpenOutput, FileOperation::kRead,
          FileOperation::kWrite, FileOperation::kClose}) {
      EXPECT_EQ(runErrorNumberFor(c.code, operation), c.expected) << c.name;
    }
  }
}

}  // namespace
}  // namespace torva
