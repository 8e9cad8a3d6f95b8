/*
 * Compiles a strftime format into a list of steps and walks those steps along the start of a log
 * line to read its date and time back. parse() has add() append the steps, then checks that the
 * needed fields are among them and derives the fixed length and the date mask. match() changes
 * nothing in the format: it keeps a position in the line, collects each field as its step comes,
 * and judges the values only after the last step, since a format may write its fields in any
 * order. Where a field is written twice, the later one stands.
 */
#include "formats/log_time_format.h"

#include <array>
#include <utility>

namespace torva {
namespace {

// The order gives the month's number, and the first three letters of each name are its
// abbreviation, so one table serves both %b and %B.
constexpr std::array<std::string_view, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<std::string_view, 7> kDayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};

// The conversions that stand for others in the C locale.
std::string_view expansionOf(char conversion) {
  // Each expansion holds only conversions that add() handles itself, so its recursion goes one
  // level deep. An empty result means the conversion stands for no others.
  switch (conversion) {
    case 'T':
      return "%H:%M:%S";
    case 'R':
      return "%H:%M";
    case 'D':
      return "%m/%d/%y";
    case 'F':
      return "%Y-%m-%d";
    case 'c':
      return "%a %b %e %H:%M:%S %Y";
    case 'x':
      return "%m/%d/%y";
    case 'X':
      return "%H:%M:%S";
    case 'r':
      return "%I:%M:%S %p";
    default:
      return {};
  }
}

// Two digits at `at`, with a leading space allowed when `spaced`.
std::optional<int> twoDigits(std::string_view line, std::size_t at, bool spaced = false) {
  // `at` may lie beyond the end: match() tries the last two digits of a year even when the first
  // two are missing.
  if (at + 2 > line.size()) return std::nullopt;
  const char tens = line[at];
  const char ones = line[at + 1];
  if (ones < '0' || ones > '9') return std::nullopt;
  // For %e both " 4" and "04" give 4.
  if (spaced && tens == ' ') return ones - '0';
  if (tens < '0' || tens > '9') return std::nullopt;
  return (tens - '0') * 10 + (ones - '0');
}

// The index of the name of `names` that `line` holds at `at`, and its length.
template <std::size_t N>
std::optional<std::pair<int, std::size_t>> nameAt(std::string_view line, std::size_t at,
                                                  const std::array<std::string_view, N>& names,
                                                  std::size_t width) {
  for (std::size_t i = 0; i < N; ++i) {
    // A width of 0 asks for the whole name, any other for that many of its first letters. `at`
    // must not be past the line's end, or substr() throws; match() moves on only over bytes it has
    // checked, so it keeps to this.
    const std::string_view name = width == 0 ? names[i] : names[i].substr(0, width);
    if (line.substr(at, name.size()) == name) {
      return std::pair<int, std::size_t>(static_cast<int>(i) + 1, name.size());
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<LogTimeFormat> LogTimeFormat::parse(std::string_view format, std::string& why,
                                                  Needs needs) {
  LogTimeFormat parsed;
  parsed.text_ = std::string(format);
  if (!parsed.add(format, why)) return std::nullopt;
  bool day = false, month = false, hour = false, minute = false;
  // The steps are searched, not the format's text, so the hour and minute inside a %T or %R count
  // too. A day of the year (%j) does not stand in for day and month.
  for (const Step& step : parsed.steps_) {
    day |= step.item == Item::kDay || step.item == Item::kDaySpaced;
    month |= step.item == Item::kMonth || step.item == Item::kMonthAbbrev ||
             step.item == Item::kMonthName;
    hour |= step.item == Item::kHour || step.item == Item::kHour12;
    minute |= step.item == Item::kMinute;
  }
  const bool dateNeeded = needs == Needs::kDateAndTime;
  if ((dateNeeded && (!day || !month)) || !hour || !minute) {
    why = "the time format writes no " + std::string(dateNeeded && !day ? "day of the month (%d)"
                                                     : dateNeeded && !month ? "month (%m or %b)"
                                                     : !hour                ? "hour (%H)"
                                                                            : "minute (%M)");
    return std::nullopt;
  }
  // A date written in part (a day without its month) dates nothing.
  parsed.hasDate_ = day && month;
  // "%Y-%m-%d %H:%M:%S" gives 19 bytes: eleven of 0xFF for the date and the space, then two of 0
  // for each clock figure with 0xFF for the colons between.
  std::string mask;
  for (const Step& step : parsed.steps_) {
    std::size_t width = 2;
    switch (step.item) {
      case Item::kMonthName:
      case Item::kDayName:
      case Item::kZoneName:
        // One step of variable width is enough to leave both fixedLength_ and dateMask_ empty, as
        // the offsets after it differ from line to line.
        return parsed;
      case Item::kLiteral:
      case Item::kSpace:
        width = 1;
        break;
      case Item::kYear4:
        width = 4;
        break;
      case Item::kMonthAbbrev:
      case Item::kDayAbbrev:
      case Item::kDayOfYear:
        width = 3;
        break;
      case Item::kZoneOffset:
        width = 5;
        break;
      default:
        break;
    }
    const bool ofTheClock = step.item == Item::kHour || step.item == Item::kHour12 ||
                            step.item == Item::kMinute || step.item == Item::kSecond;
    mask.append(width, ofTheClock ? '\0' : '\xFF');
  }
  // The size is taken before the move, which leaves `mask` with no content to rely on.
  parsed.fixedLength_ = mask.size();
  parsed.dateMask_ = std::move(mask);
  return parsed;
}

bool LogTimeFormat::add(std::string_view format, std::string& why) {
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      steps_.push_back({Item::kLiteral, format[i]});
      continue;
    }
    // Steps onto the conversion character, so the loop's own increment then passes it.
    if (++i == format.size()) {
      why = "the time format ends with a lone %";
      return false;
    }
    const char c = format[i];
    if (const std::string_view expansion = expansionOf(c); !expansion.empty()) {
      // The expansion's steps go to the end of the same list, in the place where the shorthand
      // stood.
      if (!add(expansion, why)) return false;
      continue;
    }
    Item item;
    switch (c) {
      case 'Y':
        item = Item::kYear4;
        break;
      case 'y':
        item = Item::kYear2;
        break;
      case 'm':
        item = Item::kMonth;
        break;
      case 'd':
        item = Item::kDay;
        break;
      case 'e':
        item = Item::kDaySpaced;
        break;
      case 'b':
      case 'h':
        item = Item::kMonthAbbrev;
        break;
      case 'B':
        item = Item::kMonthName;
        break;
      case 'a':
        item = Item::kDayAbbrev;
        break;
      case 'A':
        item = Item::kDayName;
        break;
      case 'H':
        item = Item::kHour;
        break;
      case 'I':
        item = Item::kHour12;
        break;
      case 'M':
        item = Item::kMinute;
        break;
      case 'S':
        item = Item::kSecond;
        // Set here so that a %S reached through %T, %c, %X or %r counts as well; match() chooses
        // the length of the time by it.
        hasSeconds_ = true;
        break;
      case 'p':
        item = Item::kAmPm;
        break;
      case 'j':
        item = Item::kDayOfYear;
        break;
      case 'z':
        item = Item::kZoneOffset;
        break;
      case 'Z':
        item = Item::kZoneName;
        break;
      case 'n':
      case 't':
        item = Item::kSpace;
        break;
      case '%':
        steps_.push_back({Item::kLiteral, '%'});
        // Goes on to the next character of the format, past the push below, because `item` has no
        // value here.
        continue;
      default:
        why = std::string("TORVA does not read the conversion %") + c + " of the time format";
        return false;
    }
    steps_.push_back({item});
  }
  return true;
}

std::optional<LogTimeFormat::Stamp> LogTimeFormat::match(std::string_view line) const {
  LogDate date{0, 0, 0};
  int hour = -1, minute = 0, second = 0;
  bool twelveHour = false, pm = false, hasYear = false;
  std::size_t at = 0;
  // Each case either returns or moves `at` past what it read and continues with the next step, so
  // `at` never exceeds the line's length.
  for (const Step& step : steps_) {
    std::optional<int> value;
    switch (step.item) {
      case Item::kLiteral:
        if (at >= line.size() || line[at] != step.literal) return std::nullopt;
        ++at;
        continue;
      case Item::kSpace:
        if (at >= line.size() || (line[at] != ' ' && line[at] != '\t' && line[at] != '\n')) {
          return std::nullopt;
        }
        ++at;
        continue;
      case Item::kYear4: {
        const auto high = twoDigits(line, at);
        const auto low = twoDigits(line, at + 2);
        if (!high || !low) return std::nullopt;
        date.year = *high * 100 + *low;
        hasYear = true;
        at += 4;
        continue;
      }
      case Item::kYear2:
        if (!(value = twoDigits(line, at))) return std::nullopt;
        // Two digits are always a year from 2000 to 2099: "25" gives 2025.
        date.year = 2000 + *value;
        hasYear = true;
        at += 2;
        continue;
      case Item::kDayOfYear:
        // Two overlapping pairs check three digits: "365" is tested as "36" and "65". The number
        // itself is not used.
        if (!twoDigits(line, at) || !twoDigits(line, at + 1)) return std::nullopt;
        at += 3;
        continue;
      case Item::kMonth:
      case Item::kDay:
      case Item::kDaySpaced:
      case Item::kHour:
      case Item::kHour12:
      case Item::kMinute:
      case Item::kSecond:
        if (!(value = twoDigits(line, at, step.item == Item::kDaySpaced))) return std::nullopt;
        at += 2;
        if (step.item == Item::kMonth) date.month = *value;
        if (step.item == Item::kDay || step.item == Item::kDaySpaced) date.day = *value;
        if (step.item == Item::kHour || step.item == Item::kHour12) hour = *value;
        if (step.item == Item::kMinute) minute = *value;
        if (step.item == Item::kSecond) second = *value;
        twelveHour |= step.item == Item::kHour12;
        continue;
      case Item::kMonthAbbrev:
      case Item::kMonthName: {
        const auto found = nameAt(line, at, kMonthNames, step.item == Item::kMonthAbbrev ? 3 : 0);
        if (!found) return std::nullopt;
        date.month = found->first;
        at += found->second;
        continue;
      }
      case Item::kDayAbbrev:
      case Item::kDayName: {
        const auto found = nameAt(line, at, kDayNames, step.item == Item::kDayAbbrev ? 3 : 0);
        if (!found) return std::nullopt;
        at += found->second;
        continue;
      }
      case Item::kAmPm: {
        const std::string_view text = line.substr(at, 2);
        if (text != "AM" && text != "PM") return std::nullopt;
        pm = text == "PM";
        at += 2;
        continue;
      }
      case Item::kZoneOffset:
        // The sign and four digits of "+0100" are only checked and passed over; the time stays as
        // the line writes it.
        if (at >= line.size() || (line[at] != '+' && line[at] != '-') || !twoDigits(line, at + 1) ||
            !twoDigits(line, at + 3)) {
          return std::nullopt;
        }
        at += 5;
        continue;
      case Item::kZoneName: {
        const std::size_t start = at;
        while (at < line.size() &&
               ((line[at] >= 'A' && line[at] <= 'Z') || (line[at] >= 'a' && line[at] <= 'z'))) {
          ++at;
        }
        // A zone's name needs at least one letter; digits or a sign here make the line no match.
        if (at == start) return std::nullopt;
        continue;
      }
    }
  }
  if (twelveHour) {
    if (hour < 1 || hour > 12) return std::nullopt;
    hour = hour % 12 + (pm ? 12 : 0);
  }
  // A second of 60 passes, as strftime can write one for a leap second.
  if (hour > 23 || minute > 59 || second > 60) return std::nullopt;
  // Without a year the date is checked against a leap year, so that 29 Feb passes.
  const LogDate checked{hasYear ? date.year : 2000, date.month, date.day};
  if (hasDate_ && !isRealDate(checked)) return std::nullopt;
  // A format with only part of a date may have filled in some fields, so all are cleared, the
  // year's flag with them.
  if (!hasDate_) {
    date = LogDate{0, 0, 0};
    hasYear = false;
  }
  Stamp stamp;
  stamp.date = date;
  stamp.hasYear = hasYear;
  const char time[8] = {
      static_cast<char>('0' + hour / 10),   static_cast<char>('0' + hour % 10),   ':',
      static_cast<char>('0' + minute / 10), static_cast<char>('0' + minute % 10), ':',
      static_cast<char>('0' + second / 10), static_cast<char>('0' + second % 10)};
  // The array has no terminating zero, so the length is given: 8 for "20:15:33", 5 for "20:15".
  stamp.time.assign(std::string_view(time, hasSeconds_ ? 8 : 5));
  stamp.length = at;
  return stamp;
}

}  // namespace torva
