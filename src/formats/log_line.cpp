/*
 * Turns one fixed-column log record into the traffic it stands for, then adds that to a tally or
 * hands it to a sink. Both ways go through fixedColumnTraffic(), so a count is accepted or zeroed
 * by one rule. LogLine only points into the record and checks no length, so a record shorter than
 * 73 bytes must pass through padLogLine() first. The recogniser takes the line unpadded and does
 * its own bounds checks.
 */
#include "formats/log_line.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "formats/log_fields.h"
#include "traffic/traffic_history.h"

namespace torva {
namespace {

constexpr std::string_view kTossLabel = "Toss=";
constexpr std::string_view kSentLabel = "Sent=";
constexpr std::string_view kDupeLabel = "Dupe=";
// A character's low four bits can reach 15, so four of them can exceed 9999: ":000" starts with 10
// and gives 10000, which this limit turns away.
constexpr std::uint64_t kCountLimit = 10000;

// Whether the three count fields hold digits only: four bytes at a time, each
// byte on its own (0x30-0x39 keep their high half 3 also with 6 added).
bool countsAreDigits(const LogLine& line) {
  const auto digits = [](std::string_view count) {
    std::uint32_t word;
    std::memcpy(&word, count.data(), sizeof word);
    // ":" is 0x3A and passes the first test, but with 6 added it is 0x40 and fails the second.
    // Bytes that pass the first are at most 0x3F, so no sum carries into its neighbour.
    return (word & 0xF0F0F0F0u) == 0x30303030u &&
           ((word + 0x06060606u) & 0xF0F0F0F0u) == 0x30303030u;
  };
  return digits(line.tossCount()) && digits(line.sentCount()) && digits(line.dupeCount());
}

}  // namespace

bool countQualifies(std::string_view count) {
  // Textually after "0000": the first character that is not "0" sorts after it.
  for (char c : count) {
    // "0012" is decided at its "1", " 012" at its space, which sorts before "0". "12  " qualifies
    // and reads as 1200. The cast keeps bytes above 0x7F after "0" where char is signed.
    if (c != '0') return static_cast<unsigned char>(c) > '0' && countValue(count) < kCountLimit;
  }
  return false;
}

std::string_view padLogLine(std::string_view record, char (&padded)[LogLine::kLength]) {
  // A record longer than kLength would overrun the buffer here and wrap the subtraction below. The
  // view returned is valid only while the caller's buffer is.
  std::memcpy(padded, record.data(), record.size());
  std::memset(padded + record.size(), ' ', LogLine::kLength - record.size());
  return {padded, LogLine::kLength};
}

TrafficLine fixedColumnTraffic(const LogLine& line) {
  TrafficLine traffic;
  traffic.day.assign(line.day());
  traffic.month.assign(line.month());
  traffic.time.assign(line.time());
  traffic.tag.assign(std::string_view(line.areaTag(), kTagWidth));
  if (line.mark() == kBadPacketMark) {
    traffic.badPacket = true;
    return traffic;
  }
  const auto counted = [](std::string_view label, std::string_view expected,
                          std::string_view count) -> std::uint64_t {
    return label == expected && countQualifies(count) ? countValue(count) : 0;
  };
  traffic.received = counted(line.tossLabel(), kTossLabel, line.tossCount());
  traffic.sent = counted(line.sentLabel(), kSentLabel, line.sentCount());
  traffic.dupes = counted(line.dupeLabel(), kDupeLabel, line.dupeCount());
  return traffic;
}

bool holdsOddCount(const LogLine& line) {
  const auto odd = [](std::string_view label, std::string_view expected, std::string_view count) {
    return label == expected &&
           std::any_of(count.begin(), count.end(), [](char c) { return c < '0' || c > '9'; });
  };
  return odd(line.tossLabel(), kTossLabel, line.tossCount()) ||
         odd(line.sentLabel(), kSentLabel, line.sentCount()) ||
         odd(line.dupeLabel(), kDupeLabel, line.dupeCount());
}

bool analyseLineOfThisMonth(const LogLine& line, const ReportDate& date, const EchoAreaTable& table,
                            ActivityTally& tally) {
  countTraffic(fixedColumnTraffic(line), date, table, tally);
  // Digits in all three fields rule out an odd count, so the test by label runs only on the rest.
  // The counts are already added either way.
  return line.mark() == kTrafficMark && !countsAreDigits(line) && holdsOddCount(line);
}

void takeFixedColumnRecord(std::string_view record, TrafficSink& out) {
  if (record.empty() || (record.front() != kTrafficMark && record.front() != kBadPacketMark)) {
    return;
  }
  char padded[LogLine::kLength];
  if (record.size() < LogLine::kLength) record = padLogLine(record, padded);
  const LogLine line(record.data());
  if (monthNumber(line.month()) != 0) out.take(fixedColumnTraffic(line));
}

bool looksLikeSquishLine(std::string_view line) {
  line = withoutCr(line);
  if (line.empty()) return false;
  if (line[0] == kTrafficMark) {
    const auto labelAt = [&](LogColumns columns, std::string_view label) {
      // substr() throws when it starts past the end, so the length is tested first; a label cut
      // short just compares unequal.
      return columns.offset() < line.size() &&
             line.substr(columns.offset(), columns.width) == label;
    };
    if (labelAt(LogLine::kTossLabel, "Toss=") || labelAt(LogLine::kSentLabel, "Sent=") ||
        labelAt(LogLine::kDupeLabel, "Dupe=")) {
      return true;
    }
  }
  // "+ 04 Jan 20:15:33 SQSH ...", its mark one of Squish's priorities.
  constexpr std::string_view kMarks = "!@+*-#: ";
  // " SQSH" ends at 17 + 5 = 22, so testing the size first makes every fixed offset after it
  // valid.
  return line.size() >= 22 && kMarks.find(line[0]) != std::string_view::npos && line[1] == ' ' &&
         digitsValue(line.substr(2, 2)) && line[4] == ' ' && monthOfAbbrev(line.substr(5, 3)) > 0 &&
         line[8] == ' ' && secondsOfDay(line.substr(9, 8), true) && line.substr(17, 5) == " SQSH";
}

namespace {

constexpr FormatSample kSamples[] = {
    {"+ 04 Jan 20:15:30 SQSH Begin, Squish v1.11\n"
     ": 04 Jan 20:15:33 SQSH    NET.DEV        (Toss=0012  Sent=0003  Dupe=0001)\n"
     "! 04 Jan 21:05:00 SQSH Bad pwd in packet: 0000FFFE.PKT\n",
     12, 3, 1, 1},
};

}  // namespace

constinit const LogFormatEntry kSquishFormat{
    .name = "squish",
    .tosser = "Squish",
    .recognises = [](std::string_view line,
                     const FormatStamp&) { return looksLikeSquishLine(line); },
    .samples = kSamples,
};

}  // namespace torva
