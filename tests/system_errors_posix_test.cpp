/*
 * Checks the run error number that runErrorNumberFor gives for errno values, which can also depend
 * on the file operation and on whether the directory exists. The table holds one call per row with
 * its expected result, and a failing row is told by its errno.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "base/run_error.h"
#include "port/system_errors.h"

namespace torva {
namespace {

TEST(RunErrorNumber, MapsSystemErrorsByClass) {
  struct Case {
    int err;
    FileOperation operation;
    bool directoryExists;
    int expected;
  };
  using enum FileOperation;
  // ENOENT is the value that needs all three arguments. It means a missing file when an input is
  // opened in a directory that exists, and a missing directory when that directory is absent or
  // the file was opened for output. EWOULDBLOCK is what a non-blocking lock gives on a file held
  // by another program.
  const Case cases[] = {
      {ENOENT, kOpenInput, true, error::kFileNotFound},
      {ENOENT, kOpenInput, false, error::kNoDirectory},
      {ENOENT, kOpenOutput, true, error::kNoDirectory},
      {ENOTDIR, kOpenInput, true, error::kNoDirectory},
      {EACCES, kOpenOutput, true, error::kAccessDenied},
      {EPERM, kOpenInput, true, error::kAccessDenied},
      {EISDIR, kOpenOutput, true, error::kAccessDenied},
      {EWOULDBLOCK, kOpenOutput, true, error::kAccessDenied},
      {EMFILE, kOpenInput, true, error::kTooManyFiles},
      {ENFILE, kOpenOutput, true, error::kTooManyFiles},
      {EROFS, kOpenOutput, true, error::kReadOnly},
      {ENAMETOOLONG, kOpenInput, true, error::kIllegalName},
      {ENOSPC, kWrite, true, error::kDiskFull},
      {EDQUOT, kClose, true, error::kDiskFull},
      {EFBIG, kWrite, true, error::kDiskFull},
      {EIO, kRead, true, error::kOtherFailure},
      {EIO, kWrite, true, error::kOtherFailure},
      {ENXIO, kOpenInput, true, error::kOtherFailure},
      {EINVAL, kOpenOutput, true, error::kOtherFailure},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runErrorNumberFor(c.err, c.operation, c.directoryExists), c.expected)
        << "errno " << c.err;
  }
}

}  // namespace
}  // namespace torva
