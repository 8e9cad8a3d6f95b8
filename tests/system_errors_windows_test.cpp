#include <gtest/gtest.h>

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
  const Case cases[] = {
      {"file not found", 2, 13},      {"path not found", 3, 9},
      {"too many open files", 4, 14}, {"access denied", 5, 65},
      {"write-protected", 19, 30},    {"drive not ready", 21, 33},
      {"sharing violation", 32, 65},  {"lock violation", 33, 65},
      {"handle disk full", 39, 7},    {"disk full", 112, 7},
      {"invalid name", 123, 4},       {"bad path name", 161, 4},
      {"name too long", 206, 4},      {"invalid handle", 6, 24},
      {"general failure", 31, 24},    {"invalid parameter", 87, 24},
      {"file exists", 80, 24},        {"network path not found", 53, 24},
  };
  for (const Case& c : cases) {
    for (const FileOperation operation :
         {FileOperation::kOpenInput, FileOperation::kOpenOutput, FileOperation::kRead,
          FileOperation::kWrite, FileOperation::kClose}) {
      EXPECT_EQ(runErrorNumberFor(c.code, operation), c.expected) << c.name;
    }
  }
}

}  // namespace
}  // namespace torva
