#include <windows.h>

#include <cstdint>

#include "port/clock.h"

namespace torva {

// The Windows clock's own zone and summer-time rules, as GetLocalTime applies
// them: the C runtime's localtime would follow a TZ variable instead (FidoNet
// setups often set one), with its own US summer-time rules.
namespace {

// FILETIME counts 100-nanosecond ticks from 1601-01-01.
FILETIME fileTimeOf(std::int64_t secondsSinceEpoch) {
  constexpr std::int64_t kSecondsFrom1601To1970 = 11'644'473'600;
  const auto ticks = static_cast<std::uint64_t>(secondsSinceEpoch + kSecondsFrom1601To1970) *
                     std::uint64_t{10'000'000};
  return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

}  // namespace

CalendarDate localDateOf(std::int64_t secondsSinceEpoch) {
  const FILETIME utc = fileTimeOf(secondsSinceEpoch);
  SYSTEMTIME universal{};
  SYSTEMTIME local{};
  if (!::FileTimeToSystemTime(&utc, &universal) ||
      !::SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local)) {
    ::GetLocalTime(&local);
  }
  return {local.wYear, local.wMonth, local.wDay};
}

LocalMoment localMomentOf(std::int64_t secondsSinceEpoch) {
  const FILETIME utc = fileTimeOf(secondsSinceEpoch);
  SYSTEMTIME universal{};
  SYSTEMTIME local{};
  // A moment the system cannot convert is kept in UTC rather than lost.
  if (::FileTimeToSystemTime(&utc, &universal) &&
      !::SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local)) {
    local = universal;
  }
  return {{local.wYear, local.wMonth, local.wDay}, local.wHour, local.wMinute, local.wSecond};
}

}  // namespace torva
