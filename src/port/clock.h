#pragma once

#include <cstdint>
#include <ctime>

namespace torva {

// A calendar date: the full year, month 1 to 12 and day 1 to 31.
struct CalendarDate {
  int year = 0;
  int month = 0;
  int day = 0;
};

// Where today's date comes from; tests fix it.
class Clock {
 public:
  virtual ~Clock() = default;
  // The current local date.
  virtual CalendarDate today() const = 0;
};

// The local date at a moment given in seconds since 1970-01-01 00:00 UTC, as
// the system converts it; the system clock tells today by it.
CalendarDate localDateOf(std::int64_t secondsSinceEpoch);

// A local date and the time of day on it.
struct LocalMoment {
  CalendarDate date;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// The local date and time of day at a moment given in seconds since
// 1970-01-01 00:00 UTC, by the system's zone and summer-time rules: how a log
// written in UTC is read in the sysop's own time.
LocalMoment localMomentOf(std::int64_t secondsSinceEpoch);

// The system's local date.
class SystemClock : public Clock {
 public:
  CalendarDate today() const override { return localDateOf(std::time(nullptr)); }
};

// A clock that always tells the same date.
class FixedClock : public Clock {
 public:
  explicit FixedClock(CalendarDate date) : date_(date) {}
  CalendarDate today() const override { return date_; }

 private:
  CalendarDate date_;
};

}  // namespace torva
