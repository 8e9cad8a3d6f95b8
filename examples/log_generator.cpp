/*
 * Builds fixed-column tosser logs from a seeded number stream, so the arguments alone decide the
 * output. The example log makes a short-lived object for each day, and these objects share one
 * stream by reference; the large log formats its lines in a single loop and gathers them in a
 * buffer. Either way the order of draws is part of the result: adding, dropping or moving one
 * changes the figures that follow.
 */
#include "log_generator.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <string>

#include "random_engine.h"

namespace torva::example {
namespace {

// The example's areas: the twelve of examples/echo.lst and two it does not
// list.
constexpr std::array<const char*, 14> kExampleAreas = {
    "FIDO.SYSOP", "NET.DEV", "LOCAL.CHAT", "ANSI.ART",    "DOS.PROG",   "C_ECHO",    "PASCAL",
    "MODEMS",     "BBS.ADS", "HAM.RADIO",  "RETRO.GAMES", "TRADE.POST", "OS2.USERS", "AMIGA.TALK"};

// One day's tosses of the example log.
class ExampleDay {
 public:
  // `month` runs from 1 to 12 and indexes the name table unchecked.
  ExampleDay(std::ostream& out, Random& random, int day, int month)
      : out_(out),
        random_(random),
        day_(day),
        month_(kMonths[static_cast<std::size_t>(month - 1)]) {}

  void toss(int runs) {
    for (int run = 0; run < runs; ++run) {
      // Starts fall in hours 2 to 5, 8 to 11 and 14 to 17, so up to three runs stay in order and
      // before midnight.
      hh_ = 2 + run * 6 + random_.below(4);
      mm_ = random_.below(60);
      ss_ = random_.below(60);
      line('+', "Tosser started, scanning inbound");
      if (random_.chance(15)) {
        char text[64];
        std::snprintf(text, sizeof text, "Bad packet %08X.PKT renamed to .BAD",
                      static_cast<unsigned>(random_.next() & 0x7FFFFFFF));
        line('!', text);
      }
      const int areas = 2 + random_.below(5);
      for (int i = 0; i < areas; ++i) {
        // Tags are drawn independently, so one run may toss the same area twice. Each figure is
        // drawn into its own variable because C++ leaves the evaluation order of function
        // arguments open.
        const char* tag =
            kExampleAreas[static_cast<std::size_t>(random_.below(kExampleAreas.size()))];
        const int toss = random_.below(40);
        const int sent = random_.below(6);
        const int dupe = random_.chance(20) ? 1 + random_.below(3) : 0;
        traffic(tag, toss, sent, dupe);
      }
      if (random_.chance(30)) traffic("DUPES", 0, 0, 1 + random_.below(4));
      // Counts the area lines drawn above, repeats included, but not the DUPES line.
      line('-', "Tosser done, " + std::to_string(areas) + " areas");
    }
  }

 private:
  void line(char mark, const std::string& text) {
    char head[32];
    // The head takes 18 characters, so with the eight spaces that `traffic` puts first the tag
    // starts in column 27, as it does in the large log.
    std::snprintf(head, sizeof head, "%c %02d %s %02d:%02d:%02d ", mark, day_, month_, hh_, mm_,
                  ss_);
    out_ << head << text << "\r\n";
  }

  void traffic(const char* tag, int toss, int sent, int dupe) {
    char text[96];
    std::snprintf(text, sizeof text, "        %-15s Toss=%04d  Sent=%04d  Dupe=%04d", tag, toss,
                  sent, dupe);
    line(':', text);
    // Moves the clock 1 to 20 seconds on for the next line. Each carry is taken before its
    // remainder: 10:59:55 plus 10 seconds becomes 11:00:05.
    ss_ += 1 + random_.below(20);
    mm_ += ss_ / 60;
    ss_ %= 60;
    hh_ += mm_ / 60;
    mm_ %= 60;
  }

  std::ostream& out_;
  Random& random_;
  int day_;
  const char* month_;
  int hh_ = 0, mm_ = 0, ss_ = 0;
};

constexpr std::array<const char*, 36> kLargeAreas = {
    "FIDO.SYSOP", "NET.DEV",    "LOCAL.CHAT",  "ANSI.ART",  "DOS.PROG",    "C_ECHO",
    "PASCAL",     "MODEMS",     "BBS.ADS",     "HAM.RADIO", "RETRO.GAMES", "TRADE.POST",
    "OS2.USERS",  "AMIGA.TALK", "LINUX.USERS", "SF.BOOKS",  "MOVIES",      "MUSIC",
    "COOKING",    "GARDENING",  "WEATHER",     "SPORTS",    "NEWS.WORLD",  "JOKES",
    "ATARI.ST",   "CPM.ECHO",   "UNIX.TALK",   "FIDONEWS",  "ECHOLIST",    "NODELIST",
    "PKT.REPAIR", "ROUTING",    "POINTS",      "FILE.ANNC", "ZONE2.CHAT",  "DUPES"};
// Splits the table by position: the tags from the 25th on occur in the log but not in the echo
// list, so the order of the table matters.
constexpr std::size_t kListedAreas = 24;
constexpr std::array<const char*, 5> kChatter = {
    "Tosser started, scanning inbound", "Unpacking 0000FFFE.SU1", "Scanning outbound for netmail",
    "Packet 1A2B3C4D.PKT from 2:280/464, 12 messages", "Tosser done"};

}  // namespace

void writeExampleLog(std::ostream& out, int year, int month, int day) {
  // Distinct dates get distinct seeds: December 31 adds 415 to its year's base, while the next
  // January 1 adds 433.
  Random random(static_cast<std::uint64_t>(year * 400 + month * 32 + day));
  for (int back = 14; back >= 1; --back) {
    // Adding 24 keeps the dividend from going negative: January with `back` 14 gives 10, hence
    // month 11.
    const int earlier = (month - 1 - back + 24) % 12 + 1;
    // Stopping at 28 gives dates that exist in any month, February included.
    for (int d = 1; d <= 28; ++d) ExampleDay(out, random, d, earlier).toss(1 + random.below(3));
  }
  for (int d = 1; d < day; ++d) ExampleDay(out, random, d, month).toss(1 + random.below(3));
  ExampleDay(out, random, day, month).toss(3);
}

void writeLargeLog(std::ostream& out, std::uint64_t bytes, int year, int month, int day, int days) {
  using namespace std::chrono;
  const sys_days last = year_month_day{std::chrono::year{year}, std::chrono::month(unsigned(month)),
                                       std::chrono::day(unsigned(day))};
  // The added 1 makes up for the division rounding down: 1000 bytes over 3 days gives 334 a day,
  // not 333. `days` must not be zero.
  const std::uint64_t perDay = bytes / static_cast<std::uint64_t>(days) + 1;
  Random random(12345);
  std::string buffer;
  std::uint64_t written = 0;
  char line[128];
  for (int back = days - 1; back >= 0 && written < bytes; --back) {
    const year_month_day date{last - std::chrono::days{back}};
    const unsigned dayOfMonth = static_cast<unsigned>(date.day());
    const char* monthName = kMonths[static_cast<unsigned>(date.month()) - 1];
    std::uint64_t today = 0;
    // One line every three seconds; after 28,800 lines the clock starts again at 00:00:00 under
    // the same date.
    for (int second = 0; today < perDay && written + today < bytes; second += 3) {
      const int hh = (second / 3600) % 24, mm = (second / 60) % 60, ss = second % 60;
      const int kind = random.below(100);
      int n;
      // Of the hundred values, 0 to 59 give traffic, 60 and 61 a bad packet, 62 to 79 '+' lines,
      // 80 to 89 '-' lines and the rest unmarked ones.
      if (kind < 60) {
        const char* tag = kLargeAreas[static_cast<std::size_t>(random.below(kLargeAreas.size()))];
        const int toss = random.below(61);
        const int sent = random.below(9);
        const int dupe = random.below(4) == 3 ? random.below(4) : 0;
        n = std::snprintf(
            line, sizeof line,
            ": %02u %s %02d:%02d:%02d         %-15s Toss=%04d  Sent=%04d  Dupe=%04d\r\n",
            dayOfMonth, monthName, hh, mm, ss, tag, toss, sent, dupe);
      } else if (kind < 62) {
        n = std::snprintf(line, sizeof line, "! %02u %s %02d:%02d:%02d Bad packet %08X.PKT\r\n",
                          dayOfMonth, monthName, hh, mm, ss,
                          static_cast<unsigned>(random.next() & 0xFFFFFFFF));
      } else {
        n = std::snprintf(line, sizeof line, "%c %02u %s %02d:%02d:%02d %s\r\n",
                          kind < 80 ? '+' : (kind < 90 ? '-' : ' '), dayOfMonth, monthName, hh, mm,
                          ss, kChatter[static_cast<std::size_t>(random.below(kChatter.size()))]);
      }
      // snprintf returns the length the text needs, not what fitted. The longest line here is 75
      // bytes, so `n` stays within `line`; longer texts need a larger array.
      buffer.append(line, static_cast<std::size_t>(n));
      today += static_cast<std::uint64_t>(n);
      if (buffer.size() >= (1u << 20)) {
        out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        buffer.clear();
      }
    }
    written += today;
  }
  out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
}

void writeLargeEchoList(std::ostream& out) {
  char line[64];
  for (std::size_t i = 0; i < kListedAreas; ++i) {
    // The tag is padded to 15 characters, so the description starts in column 16.
    const int n =
        std::snprintf(line, sizeof line, "%-15sThe %s echo\r\n", kLargeAreas[i], kLargeAreas[i]);
    out.write(line, n);
  }
}

}  // namespace torva::example
