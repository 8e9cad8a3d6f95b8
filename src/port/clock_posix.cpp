/*
 * Turns seconds since the epoch into local date and time through localtime_r, which fills the
 * caller's own std::tm instead of a buffer shared between threads.
 */
#include <ctime>

#include "port/clock.h"

namespace torva {

CalendarDate localDateOf(std::int64_t secondsSinceEpoch) {
  const auto moment = static_cast<std::time_t>(secondsSinceEpoch);
  std::tm local{};
  localtime_r(&moment, &local);
  // std::tm counts years from 1900 and months from 0: 124 and 1 become 2024 and 2.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

LocalMoment localMomentOf(std::int64_t secondsSinceEpoch) {
  const auto moment = static_cast<std::time_t>(secondsSinceEpoch);
  std::tm local{};
  localtime_r(&moment, &local);
  return {{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday},
          local.tm_hour,
          local.tm_min,
          local.tm_sec};
}

}  // namespace torva
