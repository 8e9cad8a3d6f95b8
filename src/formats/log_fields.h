#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/log_format.h"
#include "traffic/traffic_line.h"

namespace torva {

// Small readers of the pieces foreign log lines are made of, over
// string_view, shared by the formats: fixed digits, English month and day
// names, times of day, counts, calendar dates. Each reads exactly what it is
// given and says no to anything else.

// The value of `text` when it is all decimal digits (at least one), else none.
inline std::optional<std::uint64_t> digitsValue(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    const unsigned digit = static_cast<unsigned char>(c) - unsigned{'0'};
    if (digit > 9) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// How many decimal digits `text` starts with.
inline std::size_t leadingDigits(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && static_cast<unsigned char>(text[n]) - unsigned{'0'} <= 9) ++n;
  return n;
}

// A count written in digits: none for anything but 1 to 19 digits, so that
// every count fits and a damaged one is never taken for a number.
inline std::optional<std::uint64_t> countOf(std::string_view text) {
  return text.size() <= 19 ? digitsValue(text) : std::nullopt;
}

// "Jan" to "Dec" as 1 to 12; anything else 0.
int monthOfAbbrev(std::string_view abbrev);
// 1 to 12 as "Jan" to "Dec".
std::string_view monthAbbrevOf(int month);
// Whether `text` is one of "Sun" to "Sat".
bool isDayAbbrev(std::string_view text);

// Seconds since midnight of "HH:MM:SS" (with seconds) or "HH:MM", in range;
// none for anything else.
std::optional<int> secondsOfDay(std::string_view text, bool withSeconds);

// secondsOfDay() of the eight bytes "HH:MM:SS" at `text`, -1 where it gives
// none: in a few operations on one 64-bit word, with no branch, for the
// formats that stamp every line with the time.
inline int clockSeconds(const char* text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  std::uint64_t w;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&w, text, sizeof w);
  } else {
    w = 0;
    for (int i = 8; i-- > 0;) w = w << 8 | static_cast<unsigned char>(text[i]);
  }
  // Byte i of w is text[i]. A digit or a colon has the high half 3, and
  // plus 6 a digit keeps it where a colon reaches 4; no byte with the high
  // half 3 carries into the next.
  constexpr std::uint64_t kColons = 0x0000'3A00'003A'0000u;
  constexpr std::uint64_t kColonLanes = 0x0000'FF00'00FF'0000u;
  const bool shaped = ((w & 0xF0F0F0F0F0F0F0F0u) == 0x3030303030303030u) &
                      ((((w + 6 * kOnes) & 0xF0F0F0F0F0F0F0F0u) | kColonLanes) ==
                       (0x3030303030303030u | kColonLanes)) &
                      ((w & kColonLanes) == kColons);
  const auto digit = [&](int i) { return static_cast<int>(w >> (8 * i) & 0x0F); };
  const int hour = digit(0) * 10 + digit(1);
  const int minute = digit(3) * 10 + digit(4);
  const int second = digit(6) * 10 + digit(7);
  const bool inRange = (hour <= 23) & (minute <= 59) & (second <= 60);  // 60: a leap second
  return (shaped && inRange) ? hour * 3600 + minute * 60 + second : -1;
}

// A date of the proleptic Gregorian calendar, as log lines carry it.
struct LogDate {
  int year = 0;
  int month = 0;
  int day = 0;
  friend bool operator==(const LogDate&, const LogDate&) = default;
};

// Whether year, month and day name a real date (1 Jan 1 to 31 Dec 9999).
bool isRealDate(const LogDate& date);
// Days from 1970-01-01 to `date`, and back.
std::int64_t daysSinceEpoch(const LogDate& date);
LogDate dateOfDays(std::int64_t days);
inline LogDate nextDay(const LogDate& date) { return dateOfDays(daysSinceEpoch(date) + 1); }

// "2025-12-30": a real date with a four-digit year.
std::optional<LogDate> isoDate(std::string_view text);

// A traffic line dated `date` (its day key with a leading zero, its month's
// abbreviation and its year) at `time` as the bulletins show it.
TrafficLine trafficAt(const LogDate& date, std::string_view time);

// Whether `text` holds `word`, looked for by its character at `anchor`: one
// that is rare in the text around it makes the search fast.
inline bool holdsWord(std::string_view text, std::string_view word, std::size_t anchor) {
  for (std::size_t at = text.find(word[anchor], anchor); at != std::string_view::npos;
       at = text.find(word[anchor], at + 1)) {
    if (text.compare(at - anchor, word.size(), word) == 0) return true;
  }
  return false;
}

// Whether `text` starts with, ends with or holds at `at` the bytes of `word`.
// Unlike string_view's own, these compare a word known when compiling in a
// few instructions, without a call: they run on every line of a log.
inline bool startsWith(std::string_view text, std::string_view word) {
  return text.size() >= word.size() && std::memcmp(text.data(), word.data(), word.size()) == 0;
}
inline bool endsWith(std::string_view text, std::string_view word) {
  return text.size() >= word.size() &&
         std::memcmp(text.data() + text.size() - word.size(), word.data(), word.size()) == 0;
}
inline bool holdsAt(std::string_view text, std::size_t at, std::string_view word) {
  return at <= text.size() && text.size() - at >= word.size() &&
         std::memcmp(text.data() + at, word.data(), word.size()) == 0;
}
inline bool isExactly(std::string_view text, std::string_view word) {
  return text.size() == word.size() && std::memcmp(text.data(), word.data(), word.size()) == 0;
}

// `line` without one CR at its end, should the line end have left it there.
inline std::string_view withoutCr(std::string_view line) {
  return !line.empty() && line.back() == '\r' ? line.substr(0, line.size() - 1) : line;
}
// `text` without the spaces at its start.
inline std::string_view trimmedLeft(std::string_view text) {
  // Columns padded with spaces are passed over eight at a time.
  constexpr std::uint64_t kSpaces = 0x2020202020202020u;
  std::size_t start = 0;
  for (std::uint64_t word; start + 8 <= text.size(); start += 8) {
    std::memcpy(&word, text.data() + start, sizeof word);
    if (word != kSpaces) break;
  }
  while (start < text.size() && text[start] == ' ') ++start;
  return text.substr(start);
}

// The numbers 0, 1, 2 ... given to the tags a reader gathers counts for, in
// the order they came, looked up by the text of a line without a copy: a
// hash of its own over the tag's ends, in a table of a power of two that
// doubles as it fills, so that a lookup costs the same however many tags
// there are.
class TagIndex {
 public:
  // The number of `tag`, and whether it is new (it then gets the next one).
  std::pair<std::size_t, bool> find(std::string_view tag);
  // The tag numbered `n`.
  const std::string& tag(std::size_t n) const { return tags_[n]; }
  std::size_t size() const { return tags_.size(); }
  // Forgets every tag; the memory is kept for the next ones.
  void clear();

 private:
  static std::uint64_t hashOf(std::string_view tag);
  void grow();

  std::vector<std::string> tags_;
  std::vector<std::uint64_t> hashes_;
  std::vector<std::uint32_t> slots_;  // a number plus one; 0 for a free slot
};

// The name of a kind of line and whether lines of it are counted from.
struct LineKind {
  std::string_view name;
  bool used;
};

// Counts of the kinds of line a reader meets, kept by number while the log is
// read (a name looked up per line of a large log costs more than reading the
// line) and handed to LineKinds at the end.
template <std::size_t N>
class KindCounts {
 public:
  explicit constexpr KindCounts(const std::array<LineKind, N>& kinds) : kinds_(kinds) {}

  void count(std::size_t kind) { ++counts_[kind]; }
  std::uint64_t of(std::size_t kind) const { return counts_[kind]; }

  // Adds the counts to `kinds` and starts again from zero.
  void handTo(LineKinds& kinds) {
    for (std::size_t i = 0; i < N; ++i) {
      if (counts_[i] == 0) continue;
      auto& map = kinds_[i].used ? kinds.used : kinds.ignored;
      map[std::string(kinds_[i].name)] += counts_[i];
      counts_[i] = 0;
    }
  }

 private:
  const std::array<LineKind, N>& kinds_;
  std::array<std::uint64_t, N> counts_{};
};

// Lines kept as they stand, in their order, by a reader that passes over
// lines which may yet matter: in a buffer of a fixed size, allocated when
// the first line comes.
class KeptLines {
 public:
  static constexpr std::size_t kBytes = 16 << 10;

  // Keeps `line`; false, keeping nothing, where the buffer has no room left.
  bool keep(std::string_view line) {
    const auto length = static_cast<std::uint32_t>(line.size());
    if (sizeof length + line.size() > kBytes - size_) return false;
    if (!bytes_) bytes_ = std::make_unique_for_overwrite<char[]>(kBytes);
    std::memcpy(bytes_.get() + size_, &length, sizeof length);
    std::memcpy(bytes_.get() + size_ + sizeof length, line.data(), line.size());
    size_ += sizeof length + line.size();
    return true;
  }
  // Keeps `line`; where the buffer has no room left, first hands the lines
  // kept to `read`, and `line` after them when it alone has no room.
  template <typename Read>
  void keep(std::string_view line, Read read) {
    if (!keep(line)) makeRoomFor(line, read);
  }
  // Keeps `line` where its bytes are, without a copy, after every line kept
  // before: they must stay where they are until settle() is called (or the
  // lines are read or forgotten). Where kInPlace lines are kept so, they are
  // settled first.
  template <typename Read>
  void keepInPlace(std::string_view line, Read read) {
    if (inPlace_ == kInPlace) settle(read);
    if (!views_) views_ = std::make_unique_for_overwrite<std::string_view[]>(kInPlace);
    views_[inPlace_++] = line;
  }
  // Copies the lines kept in place into the buffer, as keep() does, so that
  // their bytes may go.
  template <typename Read>
  void settle(Read read) {
    const std::size_t count = inPlace_;
    inPlace_ = 0;
    for (std::size_t i = 0; i < count; ++i) keep(views_[i], read);
  }
  bool empty() const { return size_ == 0 && inPlace_ == 0; }
  // Hands each line kept to `read`, in order, and forgets them.
  template <typename Read>
  void readAll(Read read) {
    readCopied(read);
    const std::size_t count = inPlace_;
    inPlace_ = 0;
    for (std::size_t i = 0; i < count; ++i) read(views_[i]);
  }
  void clear() { size_ = inPlace_ = 0; }
  // Forgets the lines and gives back the buffer.
  void release() {
    bytes_.reset();
    views_.reset();
    size_ = inPlace_ = 0;
  }

 private:
  static constexpr std::size_t kInPlace = 256;

  // The lines copied into the buffer, which come before those kept in place.
  template <typename Read>
  void readCopied(Read read) {
    for (std::size_t at = 0; at < size_;) {
      std::uint32_t length;
      std::memcpy(&length, bytes_.get() + at, sizeof length);
      at += sizeof length;
      read(std::string_view(bytes_.get() + at, length));
      at += length;
    }
    size_ = 0;
  }

  // Out of the way of keep(), which runs for every line kept; the lines kept
  // in place come after `line`.
  template <typename Read>
  [[gnu::noinline]] void makeRoomFor(std::string_view line, Read read) {
    readCopied(read);
    if (!keep(line)) read(line);
  }

  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
  std::unique_ptr<std::string_view[]> views_;  // the lines kept in place
  std::size_t inPlace_ = 0;
};

// LogFormatReader::readLines() of a reader that skims: while the loop runs
// (`inPlace` set), the lines it sets aside in `kept` stay where they lie in
// the line reader's buffer, and are settled, their bytes copied or handed to
// `readWhole`, before the buffer moves them and once the loop ends.
template <class Reader, class ReadWhole>
std::uint64_t readEachLineKeptInPlace(Reader& reader, TextLineReader& lines, TrafficSink& out,
                                      KeptLines& kept, bool& inPlace, ReadWhole readWhole) {
  const auto settle = [&] { kept.settle(readWhole); };
  inPlace = true;
  const std::uint64_t count = readEachLine(reader, lines, out, settle);
  inPlace = false;
  settle();
  return count;
}

}  // namespace torva
