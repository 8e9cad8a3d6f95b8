#include <gtest/gtest.h>

#include <cerrno>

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
  const Case cases[] = {
      {ENOENT, kOpenInput, true, 13},  {ENOENT, kOpenInput, false, 9},
      {ENOENT, kOpenOutput, true, 9},  {ENOTDIR, kOpenInput, true, 9},
      {EACCES, kOpenOutput, true, 65}, {EPERM, kOpenInput, true, 65},
      {EISDIR, kOpenOutput, true, 65}, {EWOULDBLOCK, kOpenOutput, true, 65},
      {EMFILE, kOpenInput, true, 14},  {ENFILE, kOpenOutput, true, 14},
      {EROFS, kOpenOutput, true, 30},  {ENAMETOOLONG, kOpenInput, true, 4},
      {ENOSPC, kWrite, true, 7},       {EDQUOT, kClose, true, 7},
      {EFBIG, kWrite, true, 7},        {EIO, kRead, true, 24},
      {EIO, kWrite, true, 24},         {ENXIO, kOpenInput, true, 24},
      {EINVAL, kOpenOutput, true, 24},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runErrorNumberFor(c.err, c.operation, c.directoryExists), c.expected)
        << "errno " << c.err;
  }
}

}  // namespace
}  // namespace torva
