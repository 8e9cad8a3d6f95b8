/*
 * Turns one fixed-column log line into additions to the running tally. analyseLineOfThisMonth adds
 * to the month's figures, and to today's as well when the day matches; it does not test the month
 * itself, so the caller must have done so. countQualifies decides whether a count is used, since
 * countValue accepts whatever characters it is given.
 */
#include "log/log_line.h"

#include <cstring>

namespace torva {
namespace {

constexpr std::string_view kTossLabel = "Toss=";
constexpr std::string_view kSentLabel = "Sent=";
constexpr std::string_view kDupeLabel = "Dupe=";
constexpr std::string_view kDupesAreaTag = "DUPES          ";
constexpr std::uint64_t kCountLimit = 10000;
static_assert(kDupesAreaTag.size() == kTagWidth);

}  // namespace

// Takes the low four bits of each character, so a space adds 0 and ":" adds 10: "9:00" gives
// 10000.
std::uint64_t countValue(std::string_view count) {
  std::uint64_t value = 0;
  for (char c : count) value = value * 10 + (static_cast<unsigned char>(c) & 0x0Fu);
  return value;
}

// An empty or all-zero count fails, and so does one padded with leading spaces, while "12  "
// passes as 1200.
bool countQualifies(std::string_view count) {
  // Textually after "0000": the first character that is not "0" sorts after it.
  for (char c : count) {
    if (c != '0') return static_cast<unsigned char>(c) > '0' && countValue(count) < kCountLimit;
  }
  return false;
}

// `record` must not be longer than kLength, or the subtraction wraps; the view returned points
// into `padded`.
std::string_view padLogLine(std::string_view record, char (&padded)[LogLine::kLength]) {
  std::memcpy(padded, record.data(), record.size());
  std::memset(padded + record.size(), ' ', LogLine::kLength - record.size());
  return {padded, LogLine::kLength};
}

void analyseLineOfThisMonth(const LogLine& line, const ReportDate& date, const EchoAreaTable& table,
                            ActivityTally& tally) {
  const bool today = line.day() == date.day.text();
  if (line.mark() == kBadPacketMark) {
    ++tally.badPacketsMonth;
    if (today) ++tally.badPacketsToday;
    return;
  }

  AreaCounts& area = tally.area(table.find(line.areaTag()));
  const bool dupesArea = std::memcmp(line.areaTag(), kDupesAreaTag.data(), kTagWidth) == 0;

  if (!dupesArea && line.tossLabel() == kTossLabel && countQualifies(line.tossCount())) {
    const std::uint64_t count = countValue(line.tossCount());
    if (today) {
      tally.receivedToday += count;
      area.receivedToday += count;
      tally.lastReceivedTime.assign(line.time());
      tally.receivedTimeSet = true;
    }
    area.receivedMonth += count;
    tally.receivedMonth += count;
  }
  if (!dupesArea && line.sentLabel() == kSentLabel && countQualifies(line.sentCount())) {
    const std::uint64_t count = countValue(line.sentCount());
    if (today) {
      tally.sentToday += count;
      tally.lastSentTime.assign(line.time());
      tally.sentTimeSet = true;
      area.sentToday += count;
    }
    area.sentMonth += count;
    tally.sentMonth += count;
  }
  // Not held back by `dupesArea`: duplicates count for DUPES lines too, in the tally alone and not
  // in `area`.
  if (line.dupeLabel() == kDupeLabel && countQualifies(line.dupeCount())) {
    const std::uint64_t count = countValue(line.dupeCount());
    tally.dupesMonth += count;
    if (today) tally.dupesToday += count;
  }
}

}  // namespace torva
