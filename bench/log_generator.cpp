/*
 * Generates a synthetic tosser log of a requested size and the echo list that belongs to it, both
 * from one table of area names. The log is built day by day: each day gets an equal share of the
 * bytes, and a percentage draw from a generator with a fixed seed picks the kind of each line.
 * Lines collect in a string that goes to the stream in blocks of about 1 MiB.
 */
#include "log_generator.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace torva::bench {
namespace {

constexpr std::array<const char*, 36> kAreas = {
    "FIDO.SYSOP", "NET.DEV",    "LOCAL.CHAT",  "ANSI.ART",  "DOS.PROG",    "C_ECHO",
    "PASCAL",     "MODEMS",     "BBS.ADS",     "HAM.RADIO", "RETRO.GAMES", "TRADE.POST",
    "OS2.USERS",  "AMIGA.TALK", "LINUX.USERS", "SF.BOOKS",  "MOVIES",      "MUSIC",
    "COOKING",    "GARDENING",  "WEATHER",     "SPORTS",    "NEWS.WORLD",  "JOKES",
    "ATARI.ST",   "CPM.ECHO",   "UNIX.TALK",   "FIDONEWS",  "ECHOLIST",    "NODELIST",
    "PKT.REPAIR", "ROUTING",    "POINTS",      "FILE.ANNC", "ZONE2.CHAT",  "DUPES"};
// Index 24 is ATARI.ST: the areas from there on turn up in the log but not in the echo list.
constexpr std::size_t kListedAreas = 24;
constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<const char*, 5> kChatter = {
    "Tosser started, scanning inbound", "Unpacking 0000FFFE.SU1", "Scanning outbound for netmail",
    "Packet 1A2B3C4D.PKT from 2:280/464, 12 messages", "Tosser done"};

}  // namespace

void writeTosserLog(std::ostream& out, std::uint64_t bytes, int year, int month, int day,
                    int days) {
  using namespace std::chrono;
  // A day past the month's end counts on into the next month, so 2026-02-30 becomes 2 March; the
  // month itself must be 1 to 12.
  const sys_days last = year_month_day{std::chrono::year{year}, std::chrono::month(unsigned(month)),
                                       std::chrono::day(unsigned(day))};
  // `days` must be at least 1, as it divides. The added 1 makes up for the rounding: 1000 bytes
  // over 300 days gives 4 a day, where 300 shares of 3 would add up to only 900.
  const std::uint64_t perDay = bytes / static_cast<std::uint64_t>(days) + 1;
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> percent(0, 99);
  std::uniform_int_distribution<std::size_t> area(0, kAreas.size() - 1);
  std::uniform_int_distribution<int> toss(0, 60);
  std::uniform_int_distribution<int> sent(0, 8);
  std::uniform_int_distribution<int> dupe(0, 3);
  std::uniform_int_distribution<std::size_t> chatter(0, kChatter.size() - 1);
  std::string buffer;
  std::uint64_t written = 0;
  char line[128];
  for (int back = days - 1; back >= 0 && written < bytes; --back) {
    const year_month_day date{last - std::chrono::days{back}};
    const unsigned dayOfMonth = static_cast<unsigned>(date.day());
    const char* monthName = kMonths[static_cast<unsigned>(date.month()) - 1];
    std::uint64_t today = 0;
    for (int second = 0; today < perDay && written + today < bytes; second += 3) {
      // After 28800 lines `second` is 86400 and the clock goes round to 00:00:00 under the same
      // date.
      const int hh = (second / 3600) % 24, mm = (second / 60) % 60, ss = second % 60;
      const int kind = percent(random);
      int n;
      if (kind < 60) {
        // Dupe is drawn twice: one line in four gets a second draw of 0 to 3, so about 3 in 16
        // show a count above zero.
        n = std::snprintf(
            line, sizeof line,
            ": %02u %s %02d:%02d:%02d         %-15s Toss=%04d  Sent=%04d  Dupe=%04d\r\n",
            dayOfMonth, monthName, hh, mm, ss, kAreas[area(random)], toss(random), sent(random),
            dupe(random) == 3 ? dupe(random) : 0);
      } else if (kind < 62) {
        n = std::snprintf(line, sizeof line, "! %02u %s %02d:%02d:%02d Bad packet %08X.PKT\r\n",
                          dayOfMonth, monthName, hh, mm, ss, static_cast<unsigned>(random()));
      } else {
        n = std::snprintf(line, sizeof line, "%c %02u %s %02d:%02d:%02d %s\r\n",
                          kind < 80 ? '+' : (kind < 90 ? '-' : ' '), dayOfMonth, monthName, hh, mm,
                          ss, kChatter[chatter(random)]);
      }
      buffer.append(line, static_cast<std::size_t>(n));
      today += static_cast<std::uint64_t>(n);
      if (buffer.size() >= (1u << 20)) {
        out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        buffer.clear();
      }
    }
    written += today;
  }
  // The loop writes only full blocks; this is the remainder.
  out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
}

void writeEchoList(std::ostream& out) {
  char line[64];
  for (std::size_t i = 0; i < kListedAreas; ++i) {
    const int n = std::snprintf(line, sizeof line, "%-15sThe %s echo\r\n", kAreas[i], kAreas[i]);
    out.write(line, n);
  }
}

}  // namespace torva::bench
