/*
 * Gives the local date; tm counts years from 1900 and months from 0.
 */
#include "run/clock.h"

#include <ctime>

namespace torva {

CalendarDate SystemClock::today() const {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace torva
