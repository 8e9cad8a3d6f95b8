#include "passes/fixed_column_history.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "formats/log_line.h"

namespace torva {
namespace {

constexpr char kTossLabel[] = "Toss=";
constexpr char kSentLabel[] = "Sent=";
constexpr char kDupeLabel[] = "Dupe=";

// Whether the five bytes at `at` are `label`, four of them at once.
inline bool holdsLabel(const char* at, const char (&label)[6]) {
  std::uint32_t head;
  std::uint32_t expected;
  std::memcpy(&head, at, sizeof head);
  std::memcpy(&expected, label, sizeof expected);
  return head == expected && at[4] == label[4];
}

// The value of four digits "0" to "9" at `count`, known to be digits.
inline std::uint64_t fourDigitsValue(const char* count) {
  std::uint32_t word;
  std::memcpy(&word, count, sizeof word);
  // The digits in place, the first the lowest byte: pairs, then the whole.
  std::uint32_t value = word - 0x30303030u;
  if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap32(value);
  value = value * 10 + (value >> 8);
  value = ((value & 0x00FF00FFu) * (1 + (100u << 16))) >> 16;
  return value & 0xFFFFu;
}

// The value of a count of four digits "0" to "9"; -1 for any other text.
int digitsValue(const char* count) {
  std::uint32_t word;
  std::memcpy(&word, count, sizeof word);
  // Each byte 0x30-0x39 keeps its high half 3 also with 6 added.
  if ((word & 0xF0F0F0F0u) != 0x30303030u || ((word + 0x06060606u) & 0xF0F0F0F0u) != 0x30303030u) {
    return -1;
  }
  return static_cast<int>(fourDigitsValue(count));
}

#if defined(__SSE2__)
// Whether the record's three counts are each four digits under its label,
// as most are, tested in two overlapping loads of 16 bytes from the first
// label to the record's end: the labels' bytes against the labels, the
// counts' against "0" to "9", the two spaces between a count and the next
// label left alone (as the one count at a time leaves them).
inline bool holdsCommonCounts(const char* record) {
  using L = LogLine;
  constexpr std::size_t kFirst = L::kTossLabel.offset();
  constexpr std::size_t kSecond = L::kLength - 16;
  static_assert(L::kTossCount.offset() == kFirst + 5 && L::kSentLabel.offset() == kFirst + 11 &&
                L::kSentCount.offset() == kFirst + 16 && L::kDupeLabel.offset() == kFirst + 22 &&
                L::kDupeCount.offset() == kFirst + 27 && L::kDupeCount.end() == L::kLength &&
                kSecond == kFirst + 15);
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(record + kFirst));
  const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(record + kSecond));
  // Bytes 0-4 "Toss=", 5-8 digits, 11-15 "Sent="; then byte 0 the "=" of
  // "Sent=", 1-4 digits, 7-11 "Dupe=", 12-15 digits.
  const __m128i firstLabels =
      _mm_setr_epi8('T', 'o', 's', 's', '=', 0, 0, 0, 0, 0, 0, 'S', 'e', 'n', 't', '=');
  const __m128i secondLabels =
      _mm_setr_epi8('=', 0, 0, 0, 0, 0, 0, 'D', 'u', 'p', 'e', '=', 0, 0, 0, 0);
  constexpr int kFirstLabelBits = 0xF81F;
  constexpr int kFirstDigitBits = 0x01E0;
  constexpr int kSecondLabelBits = 0x0F81;
  constexpr int kSecondDigitBits = 0xF01E;
  const auto digitBits = [](__m128i bytes) {
    return _mm_movemask_epi8(_mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('0' - 1)),
                                           _mm_cmplt_epi8(bytes, _mm_set1_epi8('9' + 1))));
  };
  const int firstBits = (_mm_movemask_epi8(_mm_cmpeq_epi8(first, firstLabels)) & kFirstLabelBits) |
                        (digitBits(first) & kFirstDigitBits);
  const int secondBits =
      (_mm_movemask_epi8(_mm_cmpeq_epi8(second, secondLabels)) & kSecondLabelBits) |
      (digitBits(second) & kSecondDigitBits);
  return ((firstBits ^ (kFirstLabelBits | kFirstDigitBits)) |
          (secondBits ^ (kSecondLabelBits | kSecondDigitBits))) == 0;
}
#else
inline bool holdsCommonCounts(const char*) { return false; }
#endif

// What a count other than four digits adds, read by the format's rules;
// apart, so that the common path needs no room of its own.
[[gnu::noinline]] std::uint64_t oddCount(const char* digits, std::size_t width) {
  const std::string_view text(digits, width);
  return countQualifies(text) ? countValue(text) : 0;
}

// What a count under its label adds: as fixedColumnTraffic() reads it.
inline std::uint64_t counted(const char* label, const char (&expected)[6], LogColumns count,
                             const char* record) {
  if (!holdsLabel(label, expected)) return 0;
  const char* digits = record + count.offset();
  // Four digits qualify when they are not "0000", which is then their value.
  if (const int value = digitsValue(digits); value >= 0) return static_cast<std::uint64_t>(value);
  return oddCount(digits, count.width);
}

}  // namespace

FixedColumnHistory::FixedColumnHistory(TrafficHistory& into, std::string_view month) : into_(into) {
  for (std::size_t i = 0; i < 3; ++i) month_[i] = i < month.size() ? month[i] : '\0';
}

bool FixedColumnHistory::takeTraffic(std::string_view record) {
  if (record.size() < LogLine::kLength) record = padLogLine(record, padded_);
  const char* at = record.data();
  // The fields fixedColumnTraffic() gives, copied from their columns.
  const std::size_t taken = taken_;
  TrafficLine& line = lines_[taken];
  std::memcpy(line.day.data(), at + LogLine::kDay.offset(), LogLine::kDay.width);
  std::memcpy(line.month.data(), at + LogLine::kMonth.offset(), LogLine::kMonth.width);
  std::memcpy(line.time.data(), at + LogLine::kTime.offset(), LogLine::kTime.width);
  std::memcpy(line.tag.data(), at + LogLine::kAreaTag.offset(), LogLine::kAreaTag.width);
  const bool bad = at[0] == kBadPacketMark;
  line.badPacket = bad;
  if (bad) {
    line.received = line.sent = line.dupes = 0;
  } else if (holdsCommonCounts(at)) {
    line.received = fourDigitsValue(at + LogLine::kTossCount.offset());
    line.sent = fourDigitsValue(at + LogLine::kSentCount.offset());
    line.dupes = fourDigitsValue(at + LogLine::kDupeCount.offset());
  } else {
    line.received = counted(at + LogLine::kTossLabel.offset(), kTossLabel, LogLine::kTossCount, at);
    line.sent = counted(at + LogLine::kSentLabel.offset(), kSentLabel, LogLine::kSentCount, at);
    line.dupes = counted(at + LogLine::kDupeLabel.offset(), kDupeLabel, LogLine::kDupeCount, at);
  }
  taken_ = taken + 1;
  if (taken + 1 == kBatch) finish();
  const char* month = at + LogLine::kMonth.offset();
  return !bad && month[0] == month_[0] && month[1] == month_[1] && month[2] == month_[2];
}

void FixedColumnHistory::finish() {
  for (std::size_t k = 0; k < taken_; ++k) into_.take(lines_[k]);
  taken_ = 0;
}

}  // namespace torva
