#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/fixed_text.h"
#include "formats/log_fields.h"

namespace torva {

// A strftime format as a tosser stamps its log lines with it, read back: the
// conversions of the C locale that dates and times are written with (%Y %y %m
// %d %e %b %h %B %a %A %H %I %M %S %p %j %z %Z %% %n %t, and %T %R %D %F %c %x
// %X %r, which stand for some of these). The figures must be written as
// strftime writes them: two digits with a leading zero, a four-digit year.
class LogTimeFormat {
 public:
  // SBBSecho's LogTimeFormat unless the sysop changes it.
  static constexpr std::string_view kSbbsEchoDefault = "%Y-%m-%d %H:%M:%S";

  // Whether the format must write the date (SBBSecho's lines carry theirs)
  // or may leave it to what else dates the line (a run header of hpt's).
  enum class Needs { kDateAndTime, kTime };

  // The format, or none with `why` saying what cannot be read back: a
  // conversion not listed above, or a format without an hour or a minute,
  // or, where it needs the date, a day or a month.
  static std::optional<LogTimeFormat> parse(std::string_view format, std::string& why,
                                            Needs needs = Needs::kDateAndTime);

  // The date and time at the start of a line.
  struct Stamp {
    LogDate date;  // its year 0 when the format writes none; all 0 when it writes no date
    bool hasYear = false;
    FixedText<8> time;       // "20:15:33", or "20:15" and spaces without seconds
    std::size_t length = 0;  // the bytes of the line the stamp takes
  };

  // The stamp that `line` starts with, if it starts with one that is a real
  // date and time.
  std::optional<Stamp> match(std::string_view line) const;

  const std::string& text() const { return text_; }
  // The bytes every stamp takes, when the format writes none of variable
  // width (a name of a month or a day, a zone's name).
  std::optional<std::size_t> fixedLength() const { return fixedLength_; }
  // Where the stamps are of a fixed length, a byte for each of their bytes:
  // 0 where it is of the hour, the minute or the second, else 0xFF; two
  // stamps alike in their bytes of 0xFF carry the same date, each the one
  // the last read of them gives where it gives one. Empty otherwise.
  std::string_view dateMask() const { return dateMask_; }

 private:
  enum class Item : char {
    kLiteral,
    kYear4,
    kYear2,
    kMonth,
    kDay,
    kDaySpaced,
    kMonthAbbrev,
    kMonthName,
    kDayAbbrev,
    kDayName,
    kHour,
    kHour12,
    kMinute,
    kSecond,
    kAmPm,
    kDayOfYear,
    kZoneOffset,
    kZoneName,
    kSpace,
  };
  struct Step {
    Item item;
    char literal = 0;
  };

  bool add(std::string_view format, std::string& why);

  std::string text_;
  std::vector<Step> steps_;
  bool hasSeconds_ = false;
  bool hasDate_ = true;
  std::optional<std::size_t> fixedLength_;
  std::string dateMask_;
};

}  // namespace torva
