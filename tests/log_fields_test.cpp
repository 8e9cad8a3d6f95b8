#include "formats/log_fields.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "formats/log_time_format.h"

namespace torva {
namespace {

// The time read from one word gives what secondsOfDay() gives: every
// HH:MM:SS in range and just out of it, and random bytes near the digits and
// colons.
TEST(ClockSeconds, GivesWhatSecondsOfDayGives) {
  const auto check = [](const std::string& text) {
    const auto seconds = secondsOfDay(text, true);
    ASSERT_EQ(clockSeconds(text.data()), seconds ? *seconds : -1) << "\"" << text << "\"";
  };
  char text[9];
  for (int hour = 0; hour < 30; ++hour) {
    for (int minute = 0; minute < 62; ++minute) {
      for (int second = 0; second < 63; ++second) {
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", hour, minute, second);
        check(text);
      }
    }
  }
  std::mt19937 random(36);
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  constexpr char kNear[] = {'0', '1', '2', '3', '5', '9', ':', '/', ';', '?', ' ', '\0', '\xb0'};
  for (int round = 0; round < 200000; ++round) {
    std::string bytes = "12:34:56";
    for (char& b : bytes) {
      if (pick(3) == 0) b = pick(4) ? kNear[pick(sizeof kNear)] : static_cast<char>(pick(256));
    }
    check(bytes);
  }
}

// Two stamps of a format of fixed width alike where its date mask is 0xFF
// carry the same date: the mask covers every byte but those of the clock.
TEST(LogTimeFormat, TheDateMaskLeavesOutTheClockAlone) {
  struct Case {
    const char* format;
    const char* mask;  // D for a byte of 0xFF, c for one of 0
  };
  const Case cases[] = {
      {"%Y-%m-%d %H:%M:%S", "DDDDDDDDDDDccDccDcc"},
      {"%b %e %T %Y", "DDDDDDDccDccDccDDDDD"},
      {"%d.%m.%y %I:%M %p", "DDDDDDDDDccDccDDD"},
      {"%a %F %R %z", "DDDDDDDDDDDDDDDccDccDDDDDD"},
  };
  for (const Case& c : cases) {
    std::string why;
    const auto stamp = LogTimeFormat::parse(c.format, why);
    ASSERT_TRUE(stamp) << c.format << ": " << why;
    std::string mask;
    for (const char m : stamp->dateMask()) mask += m == '\0' ? 'c' : 'D';
    EXPECT_EQ(mask, c.mask) << c.format;
    EXPECT_EQ(stamp->fixedLength(), std::string_view(c.mask).size()) << c.format;
  }
  std::string why;
  EXPECT_TRUE(LogTimeFormat::parse("%B %d %H:%M", why)->dateMask().empty());
}

}  // namespace
}  // namespace torva
