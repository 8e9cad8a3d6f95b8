// The history's keyed tables and its text against plain ways of doing the
// same: a map of the tags, a map of the days filled by the rules of a traffic
// line, the fixed-column format's own reading, and a text read through its
// words alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "base/count_sum.h"
#include "base/fingerprint.h"
#include "base/run_error.h"
#include "formats/log_line.h"
#include "passes/fixed_column_history.h"
#include "passes/history_pass.h"
#include "test_support.h"
#include "traffic/history_text.h"
#include "traffic/traffic_history.h"

namespace torva {
namespace {

// Tags most of which share their first bytes, or their last, as the tags of
// one board do, with a few of any bytes at all.
AreaTag randomTag(std::mt19937& random, std::size_t kinds) {
  static const char* const kStems[] = {"FIDO.", "FIDONET.", "R50.", "OS2.", "NET.DEV", "", "DUPES"};
  std::string tag = kStems[random() % std::size(kStems)];
  const std::size_t which = random() % kinds;
  tag += std::to_string(which);
  if (which % 7 == 0) tag = std::string(15 - tag.size() % 15, ' ') + tag;
  if (which % 11 == 0) {
    for (char& c : tag) c = static_cast<char>(random());
  }
  return AreaTag(tag);
}

std::string textOf(const AreaTag& tag) { return std::string(tag.view()); }

TEST(AreaSumsTableTest, HoldsWhatAMapOfTheTagsHolds) {
  for (const std::size_t kinds : {3u, 40u, 700u, 5000u}) {
    SCOPED_TRACE(kinds);
    std::mt19937 random(static_cast<unsigned>(kinds));
    AreaSumsTable table;
    std::map<std::string, AreaSumsTable::AreaSums> oracle;
    // First tags in their order, as a history read back gives them, one
    // given twice now and then.
    std::vector<std::string> first;
    for (std::size_t k = 0; k < kinds / 2; ++k) first.push_back(textOf(randomTag(random, kinds)));
    std::sort(first.begin(), first.end());
    for (const std::string& tag : first) {
      EXPECT_EQ(table.tryEmplace(AreaTag(tag), {1, 2}),
                oracle.try_emplace(tag, AreaSumsTable::AreaSums{1, 2}).second);
      if (random() % 5 == 0) {
        EXPECT_NE(table.find(AreaTag(first.front())), nullptr);
      }
    }
    EXPECT_EQ(table.size(), oracle.size());
    for (int step = 0; step < 20000; ++step) {
      const AreaTag tag = randomTag(random, kinds);
      const AreaSumsTable::AreaSums sums{random() % 100, random() % 100};
      switch (random() % 4) {
        case 0: {
          const bool added = table.tryEmplace(tag, sums);
          EXPECT_EQ(added, oracle.try_emplace(textOf(tag), sums).second);
          break;
        }
        case 1: {
          const AreaSumsTable::AreaSums* found = table.find(tag);
          const auto expected = oracle.find(textOf(tag));
          ASSERT_EQ(found != nullptr, expected != oracle.end());
          if (found) {
            EXPECT_EQ(found->received, expected->second.received);
          }
          break;
        }
        default: {
          AreaSumsTable::AreaSums& to = table[tag];
          AreaSumsTable::AreaSums& expected = oracle[textOf(tag)];
          to.received += sums.received;
          expected.received += sums.received;
          to.sent += sums.sent;
          expected.sent += sums.sent;
        }
      }
      if (step % 5000 == 0) table = AreaSumsTable(table);  // copies find what they hold
    }
    ASSERT_EQ(table.size(), oracle.size());
    std::vector<AreaSumsTable::Entry> ordered;
    table.inOrder(ordered);
    ASSERT_EQ(ordered.size(), oracle.size());
    auto expected = oracle.begin();
    for (const AreaSumsTable::Entry& entry : ordered) {
      EXPECT_EQ(textOf(entry.tag), expected->first);
      EXPECT_EQ(entry.sums.received, expected->second.received);
      EXPECT_EQ(entry.sums.sent, expected->second.sent);
      ++expected;
    }
    EXPECT_EQ(table.inTagOrder(), std::is_sorted(table.begin(), table.end(), [](auto& a, auto& b) {
                return textOf(a.tag) < textOf(b.tag);
              }));
  }
}

// A day of the history, kept as plainly as can be.
struct OracleDay {
  std::uint64_t dupes = 0;
  std::uint64_t badPackets = 0;
  std::optional<LogTime> lastReceived;
  std::optional<LogTime> lastSent;
  std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> areas;
};
using OracleKey = std::tuple<bool, int, int, std::string>;  // has a year, year, month, day

// The rules of a traffic line, line by line, into maps.
void oracleTake(std::map<OracleKey, OracleDay>& days, const TrafficLine& line) {
  const int month = monthNumber(line.month.view());
  if (month == 0) return;
  std::string day(line.day.view());
  const bool ofAMonth = day.size() == 2 && day[0] >= '0' && day[0] <= '3' && day[1] >= '0' &&
                        day[1] <= '9' && std::stoi(day) >= 1 && std::stoi(day) <= 31;
  if (!ofAMonth) day = std::string(TrafficHistory::kOtherDays);
  OracleDay& to = days[{line.year.has_value(), line.year.value_or(0), month, day}];
  if (line.badPacket) {
    addCount(to.badPackets, 1);
    return;
  }
  if (trimmedRight(line.tag.view()) != "DUPES" && (line.received > 0 || line.sent > 0)) {
    auto& [received, sent] = to.areas[std::string(line.tag.view())];
    if (line.received > 0) {
      addCount(received, line.received);
      to.lastReceived = line.time;
    }
    if (line.sent > 0) {
      addCount(sent, line.sent);
      to.lastSent = line.time;
    }
  }
  addCount(to.dupes, line.dupes);
}

void expectSame(const TrafficHistory& history, const std::map<OracleKey, OracleDay>& oracle) {
  ASSERT_EQ(history.days().size(), oracle.size());
  auto expected = oracle.begin();
  std::vector<AreaSumsTable::Entry> areas;
  for (const auto& [key, day] : history.days()) {
    const auto& [hasYear, year, month, dayText] = expected->first;
    EXPECT_EQ(key.year.has_value(), hasYear);
    EXPECT_EQ(key.year.value_or(0), year);
    EXPECT_EQ(monthNumber(key.month.view()), month);
    EXPECT_EQ(std::string(key.day.view()), dayText);
    const OracleDay& want = expected->second;
    EXPECT_EQ(day.dupes, want.dupes);
    EXPECT_EQ(day.badPackets, want.badPackets);
    EXPECT_EQ(day.lastReceived, want.lastReceived);
    EXPECT_EQ(day.lastSent, want.lastSent);
    day.areas.inOrder(areas);
    ASSERT_EQ(areas.size(), want.areas.size());
    auto area = want.areas.begin();
    for (const AreaSumsTable::Entry& entry : areas) {
      EXPECT_EQ(textOf(entry.tag), area->first);
      EXPECT_EQ(entry.sums.received, area->second.first);
      EXPECT_EQ(entry.sums.sent, area->second.second);
      ++area;
    }
    ++expected;
  }
}

// Lines of many days and areas in random order, runs of one day among them,
// with years and without, counts up to the ceiling.
std::vector<TrafficLine> randomLines(unsigned seed, std::size_t count) {
  static const char* const kMonths[] = {"Jan", "Feb", "Dec", "jan", "Foo", "Jun"};
  static const char* const kDays[] = {"01", "15", "31", "32", "00", " 5", "xy", "09"};
  std::mt19937 random(seed);
  std::vector<TrafficLine> lines;
  TrafficLine line;
  for (std::size_t i = 0; i < count; ++i) {
    if (random() % 8 == 0) {  // another day; most lines keep the day before
      line.day.assign(kDays[random() % std::size(kDays)]);
      line.month.assign(kMonths[random() % std::size(kMonths)]);
      line.year = random() % 3 == 0 ? std::nullopt : std::optional<int>(1990 + random() % 3);
    }
    line.time.assign(std::to_string(random() % 24) + ":" + std::to_string(random() % 60));
    line.tag = randomTag(random, 1 + seed * 13 % 300);
    line.badPacket = random() % 10 == 0;
    const auto aCount = [&]() -> std::uint64_t {
      return random() % 20 == 0 ? kCountCeiling - random() % 3 : random() % 3 * (random() % 50);
    };
    line.received = aCount();
    line.sent = aCount();
    line.dupes = aCount();
    lines.push_back(line);
  }
  return lines;
}

TEST(TrafficHistoryTest, KeepsWhatTheRulesOfEachLineGiveOverManyDaysAndAreas) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    const std::vector<TrafficLine> lines = randomLines(seed, 4000);
    std::map<OracleKey, OracleDay> oracle;
    for (const TrafficLine& line : lines) oracleTake(oracle, line);

    TrafficHistory whole;
    for (const TrafficLine& line : lines) whole.take(line);
    expectSame(whole, oracle);

    // Read in parts, each into a history of its own, a copy taken midway.
    TrafficHistory parts;
    for (std::size_t begin = 0; begin < lines.size(); begin += 300 + seed * 37) {
      TrafficHistory part;
      for (std::size_t k = begin; k < std::min(lines.size(), begin + 300 + seed * 37); ++k) {
        part.take(lines[k]);
        if (k == begin + 100) part = TrafficHistory(part);
      }
      parts.addFollowing(part);
    }
    expectSame(parts, oracle);

    // Written and read back, then more lines.
    HistoryState state;
    state.traffic = whole;
    HistoryState reread = parseHistory(historyText(state));
    EXPECT_EQ(historyText(reread), historyText(state));
    const std::vector<TrafficLine> more = randomLines(seed + 100, 500);
    for (const TrafficLine& line : more) {
      reread.traffic.take(line);
      oracleTake(oracle, line);
    }
    expectSame(reread.traffic, oracle);
  }
}

// Fixed-column records of every shape the format tells apart.
std::vector<std::string> randomRecords(unsigned seed, std::size_t count) {
  static const char* const kMarks[] = {":", ":", ":", "!", " ", "+", ""};
  static const char* const kDays[] = {"05", "04", " 5", "xx", "31", "06", "32"};
  static const char* const kMonths[] = {"Jan", "Jan", "Dec", "Feb", "jan", "Ja"};
  // A byte just outside the digits, or a label's byte changed, in each place.
  static const char* const kCounts[] = {
      "0000", "0012", "  12", "9999", "0003", "00:1", "12  ", "0/09", "1234", "\xb0\xb1\xb2\xb3",
      "/000", "0:00", "00/0", "000:", "000/", "001 ", "0120", "5678"};
  static const char* const kLabels[] = {
      "Toss=", "Sent=", "Dupe=", "Toss ", "toss=", "Tuss=", "Tosx=", "Sant=",
      "Senx=", "Dupe:", "Duqe=", "Dupf=", "Noss=", "Rent=", "Lupe="};
  std::mt19937 random(seed);
  const auto pick = [&](const auto& items) {
    return std::string(items[random() % std::size(items)]);
  };
  std::vector<std::string> records;
  for (std::size_t i = 0; i < count; ++i) {
    std::string record = pick(kMarks) + " " + pick(kDays) + " " + pick(kMonths) + " ";
    record += (std::to_string(random() % 24) + ":00:00        ").substr(0, 8);
    record +=
        std::string(9, ' ') + (textOf(randomTag(random, 60)) + std::string(15, ' ')).substr(0, 15);
    const std::string labels[] = {
        random() % 6 == 0 ? pick(kLabels) : "Toss=", random() % 6 == 0 ? pick(kLabels) : "Sent=",
        random() % 6 == 0 ? pick(kLabels) : "Dupe="};
    record += " " + labels[0] + pick(kCounts) + "  " + labels[1] + pick(kCounts) + "  " +
              labels[2] + pick(kCounts);
    if (random() % 6 == 0) record.resize(random() % (record.size() + 1));
    if (random() % 6 == 0) record += "  and more";
    records.push_back(record);
  }
  return records;
}

TEST(FixedColumnHistoryTest, TakesEachRecordAsTheFormatReadsIt) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    const std::vector<std::string> records = randomRecords(seed, 3000);
    HistoryState expected;
    OddCountLines expectedOdd;
    expectedOdd.month = "Jan";
    for (const std::string& record : records) {
      takeFixedColumnRecord(record, expected.traffic);
      expectedOdd.note(record);
    }
    HistoryState taken;
    OddCountLines odd;
    odd.month = "Jan";
    FixedColumnHistory history(taken.traffic, odd.month);
    for (const std::string& record : records) {
      if (history.take(record)) odd.note(record);
    }
    history.finish();
    EXPECT_EQ(historyText(taken), historyText(expected));
    EXPECT_EQ(odd.lines, expectedOdd.lines);
    EXPECT_EQ(odd.first, expectedOdd.first);
  }
}

// The text with its end line made to match what it now holds.
std::string withEndLine(std::string body) {
  const std::uint64_t hash = fnv1a64(body);
  body += "end ";
  for (int shift = 60; shift >= 0; shift -= 4) body += "0123456789ABCDEF"[(hash >> shift) & 0x0F];
  return body + "\n";
}

// What reading a text gives: its history written again, or why it is refused.
std::string readingOf(const std::string& text) {
  std::string written;
  const std::optional<RunError> failure =
      test::runErrorOf([&] { written = historyText(parseHistory(text)); });
  return failure ? "refused: " + failure->explanation() : written;
}

// Area lines of the common shape are read at once, any other through their
// words: a text whose tags all start with a %XX, which only the words read,
// reads as the text does, however its lines are damaged.
TEST(HistoryTextTest, AreaLinesReadAtOnceReadAsTheirWordsDo) {
  HistoryState state;
  state.logPath = "tosser.log";
  state.format = "squish";
  for (const TrafficLine& line : randomLines(7, 600)) state.traffic.take(line);
  const std::string good = historyText(state);
  const std::string body = good.substr(0, good.rfind("end "));
  static const std::string kDamage[] = {" ",  "  ", "",   "x",  "%", "%4",  "-1",
                                        "+1", "0",  "99", "\t", "a", "end", "18446744073709551616"};
  std::mt19937 random(11);
  int readWhole = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    std::string damaged = body;
    // A few bytes of one area line changed, put in or taken out.
    std::size_t at = damaged.find("\narea ", random() % damaged.size());
    if (at == std::string::npos) at = damaged.find("\narea ");
    at += 1 + random() % 30;
    at = std::min(at, damaged.size() - 1);
    const std::string& put = kDamage[random() % std::size(kDamage)];
    damaged.replace(at, random() % 3, put);
    // Now and then an area given twice.
    if (random() % 4 == 0) {
      const std::size_t area = damaged.find("\narea ") + 1;
      damaged.insert(area, damaged.substr(area, damaged.find('\n', area) + 1 - area));
    }
    // The same text with each tag's first byte as %XX.
    std::string escaped;
    std::size_t from = 0;
    for (std::size_t line = damaged.find("\narea "); line != std::string::npos;
         line = damaged.find("\narea ", line + 1)) {
      const std::size_t tag = line + 6;
      escaped += damaged.substr(from, tag - from);
      from = tag;
      if (tag < damaged.size() && damaged[tag] != ' ' && damaged[tag] != '\n' &&
          damaged[tag] != '%') {
        const auto byte = static_cast<unsigned char>(damaged[tag]);
        escaped += '%';
        escaped += "0123456789ABCDEF"[byte >> 4];
        escaped += "0123456789ABCDEF"[byte & 0x0F];
        from = tag + 1;
      }
    }
    escaped += damaged.substr(from);
    const std::string reading = readingOf(withEndLine(damaged));
    if (!reading.starts_with("refused: ")) ++readWhole;
    ASSERT_EQ(reading, readingOf(withEndLine(escaped))) << damaged;
  }
  EXPECT_GT(readWhole, 0);
  EXPECT_EQ(readingOf(good), good);
}

// The text is hashed as it is read: a changed byte is told as a change
// wherever it lies, also where it makes its line unreadable, and never as
// what is then wrong with the line.
TEST(HistoryTextTest, AChangedByteIsToldAsAChangeWhateverItBreaks) {
  HistoryState state;
  state.logPath = "tosser.log";
  state.format = "squish";
  for (const TrafficLine& line : randomLines(5, 300)) state.traffic.take(line);
  const std::string good = historyText(state);
  const std::size_t bodyEnd = good.rfind("end ");
  static const std::string kDamage[] = {"",  " ", "x", "%", "\n", "day ", "area X 1 2\n",
                                        "9", "-", "a", "%4"};
  std::mt19937 random(23);
  for (int trial = 0; trial < 2000; ++trial) {
    std::string damaged = good;
    // Past the first line, which tells a file of another kind, and before
    // the LF that ends the last line before the end line.
    const std::size_t from = good.find('\n') + 1;
    const std::size_t at = from + random() % (bodyEnd - 3 - from);
    damaged.replace(at, random() % 3, kDamage[random() % std::size(kDamage)]);
    if (damaged == good) continue;
    const std::string reading = readingOf(damaged);
    EXPECT_NE(reading.find(": its end line does not match what it holds"), std::string::npos)
        << reading << "\n"
        << "changed at " << at;
  }
}

}  // namespace
}  // namespace torva
