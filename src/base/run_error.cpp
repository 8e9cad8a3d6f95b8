#include "base/run_error.h"

#include <cstdio>

namespace torva {

std::string runErrorMessage(int number) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03d", number & 0xFF);
  return std::string("\r\nRun time error number: ") + digits;
}

}  // namespace torva
