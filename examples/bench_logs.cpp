/*
 * Generates synthetic tosser logs in nine styles, and an echo list covering part of their areas.
 * writeBenchLog finds the style by name, sets up a Writer and hands it to that style's function,
 * which gives eachRun a lambda that writes one run. The Writer holds what the runs share: date and
 * clock, random engine, byte count and output buffer. eachRun goes from the oldest day to the
 * newest and checks the size only between runs, so a run is written whole and the log can end a
 * little past the size asked for. The last buffered text goes out when the Writer is destroyed.
 */
#include "bench_logs.h"

#include <array>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "random_engine.h"

namespace torva::example {
namespace {

// Starts with Sunday to match weekday::c_encoding(), which gives 0 for Sunday; 22 December 2026
// gives 2, a Tuesday.
constexpr std::array<const char*, 7> kWeekdays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// 72 tags: the first 60 are in the echo list.
constexpr std::array<const char*, 72> kTags = {
    "FIDO.SYSOP",  "NET.DEV",    "LOCAL.CHAT", "ANSI.ART",     "DOS.PROG",
    "C_ECHO",      "PASCAL",     "MODEMS",     "BBS.ADS",      "HAM.RADIO",
    "RETRO.GAMES", "TRADE.POST", "OS2.USERS",  "AMIGA.TALK",   "LINUX.USERS",
    "SF.BOOKS",    "MOVIES",     "MUSIC",      "COOKING",      "GARDENING",
    "WEATHER",     "SPORTS",     "NEWS.WORLD", "JOKES",        "ATARI.ST",
    "CPM.ECHO",    "UNIX.TALK",  "FIDONEWS",   "ECHOLIST",     "NODELIST",
    "PKT.REPAIR",  "ROUTING",    "POINTS",     "FILE.ANNC",    "ZONE2.CHAT",
    "FSX_GEN",     "FSX_BOT",    "FSX_NET",    "AGN_GEN",      "AGN_BBS",
    "DOVE-NET",    "SYNCHRONET", "MIN_GEN",    "HOBBYNET",     "PYTHON",
    "RUST.LANG",   "GOLANG",     "ASM.X86",    "Z80.ECHO",     "C64.ECHO",
    "MSX.TALK",    "VIC20",      "TANDY.COCO", "APPLE2",       "MAC.CLASSIC",
    "BEOS.HAIKU",  "QNX.TALK",   "PLAN9",      "TOPS20",       "VMS.TALK",
    "ELECTRONICS", "RADIO.SCAN", "SAT.TV",     "PHOTO.ECHO",   "BIRDING",
    "ASTRONOMY",   "CHESS",      "GO.GAME",    "BRIDGE.CARDS", "A.VERY.LONG.AREA.TAG",
    "LOCAL.SYSOP", "DUPES"};
// Counts from the front of kTags, so the order there matters: moving a tag across this position
// changes whether the echo list has it. The twelve tags behind it can turn up in a log without
// being listed.
constexpr std::size_t kListed = 60;

// The days of the log and the lines written so far.
class Writer {
 public:
  // The date must be a valid one and days at least 1, since days is the divisor of the daily
  // share. The stream is kept by reference and has to outlive the Writer.
  Writer(std::ostream& out, std::uint64_t bytes, int lastYear, int lastMonth, int lastDay, int days)
      : out_(out), bytes_(bytes), days_(days) {
    using namespace std::chrono;
    // Held as a count of days, so that subtracting days crosses month and year ends correctly: 22
    // days before 22 December is 30 November.
    last_ = sys_days(year_month_day{std::chrono::year{lastYear},
                                    std::chrono::month(unsigned(lastMonth)),
                                    std::chrono::day(unsigned(lastDay))});
    // The added 1 makes up for the division rounding down and keeps the share above zero. 1,000
    // bytes over 800 days give 1 + 1 = 2 bytes a day, where 1 a day would add up to only 800.
    perDay_ = bytes / static_cast<std::uint64_t>(days) + 1;
  }
  // Writes what add() has not yet passed on, which is less than 1 MiB. Without it the end of the
  // log, or the whole of a small one, would be lost.
  ~Writer() { out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size())); }

  // Calls `run` for runs of the tosser, each at a later second, day by day,
  // until the log has its size.
  template <typename Run>
  void eachRun(Run run) {
    // back counts down to 0, the last day itself. With 3 days ending on the 22nd, the runs fall on
    // the 20th, 21st and 22nd, unless the log reaches its size sooner.
    for (int back = days_ - 1; back >= 0 && written_ < bytes_; --back) {
      const auto date = std::chrono::year_month_day{last_ - std::chrono::days{back}};
      year = static_cast<int>(date.year());
      month = static_cast<int>(static_cast<unsigned>(date.month()));
      day = static_cast<int>(static_cast<unsigned>(date.day()));
      weekday = static_cast<int>(std::chrono::weekday{std::chrono::sys_days{date}}.c_encoding());
      newDay = true;
      const std::uint64_t dayStart = written_;
      const std::uint64_t budget = perDay_;
      // The clock starts again at midnight for each day.
      seconds = 0;
      // The share is checked before each run, so a day with any share left gets one more whole
      // run. The second test ends the log in the middle of a day once the total is reached.
      while (written_ - dayStart < budget && written_ < bytes_) {
        run();
        newDay = false;
        // Moves on by at least a second, on top of whatever the run added with tick().
        seconds += 1 + random.below(4);
      }
    }
  }

  // The attribute lets the compiler check the arguments against the format. Its numbers are 2 and
  // 3 because the hidden this pointer counts as the first argument. A call need not be a whole
  // line: several styles write a line's stamp and its text separately.
  void add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char line[1024];
    va_list args;
    va_start(args, format);
    // vsnprintf returns the length of the full text even if it had to cut it, and that many bytes
    // are copied below. One call must therefore produce fewer than 1,024 bytes; check this when
    // making a format longer.
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // Appending by length rather than as a C string keeps a NUL inside the line, which
    // fixedColumnChatter relies on.
    buffer_.append(line, static_cast<std::size_t>(n));
    // Counts bytes when they are buffered, not when they reach the stream, so the size checks in
    // eachRun don't depend on flushing.
    written_ += static_cast<std::uint64_t>(n);
    // Gathers at least 1 MiB before each write, so the stream sees few large writes instead of one
    // for each piece of text.
    if (buffer_.size() >= (1u << 20)) {
      out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
      buffer_.clear();
    }
  }
  // Moves the clock on by a few seconds, as a run's lines do.
  void tick(int most = 2) { seconds += random.below(most + 1); }

  // The clock goes round as often as the day's lines need.
  int hh() const { return seconds / 3600 % 24; }
  int mm() const { return seconds / 60 % 60; }
  int ss() const { return seconds % 60; }
  const char* monthName() const { return kMonths[static_cast<std::size_t>(month - 1)]; }
  const char* weekdayName() const { return kWeekdays[static_cast<std::size_t>(weekday)]; }
  // The bound is one less than the number of tags, which leaves out the last one, DUPES; hpt
  // writes that name itself for its dupe area.
  const char* tag() { return kTags[static_cast<std::size_t>(random.below(kTags.size() - 1))]; }
  // Cut to 32 bits so that %08X and %08x print exactly eight digits, the form of the packet names.
  unsigned hex() { return static_cast<unsigned>(random.next() & 0xFFFFFFFF); }

  // The seed is fixed, so a build repeats its log for the same arguments. Adding, removing or
  // moving a draw changes everything that comes after it.
  Random random{4242};
  int year = 0, month = 0, day = 0, weekday = 0, seconds = 0;
  bool newDay = false;

 private:
  std::ostream& out_;
  std::uint64_t bytes_;
  int days_;
  std::chrono::sys_days last_;
  std::uint64_t perDay_ = 0;
  std::uint64_t written_ = 0;
  std::string buffer_;
};

// The fixed-column format: one line a second or so.
void fixedColumnMonths(Writer& w) {
  w.eachRun([&] {
    const int kind = w.random.below(100);
    const char* const m = w.monthName();
    if (kind < 60) {
      // The tag is padded to 14 characters but not cut. A.VERY.LONG.AREA.TAG has 20, so it pushes
      // the counts 6 columns to the right. The dupe count is nonzero in about 3 of 16 lines: one
      // draw in four allows it, and that second draw is 0 a quarter of the time.
      w.add(": %02d %s %02d:%02d:%02d SQSH    %-14s (Toss=%04d  Sent=%04d  Dupe=%04d)\r\n", w.day,
            m, w.hh(), w.mm(), w.ss(), w.tag(), w.random.below(61), w.random.below(9),
            w.random.below(4) == 3 ? w.random.below(4) : 0);
    } else if (kind < 62) {
      w.add("! %02d %s %02d:%02d:%02d SQSH Bad packet %08X.PKT\r\n", w.day, m, w.hh(), w.mm(),
            w.ss(), w.hex());
    } else if (kind < 80) {
      w.add("+ %02d %s %02d:%02d:%02d SQSH Tossing %08X.PKT from 2:280/%d\r\n", w.day, m, w.hh(),
            w.mm(), w.ss(), w.hex(), w.random.below(9999));
    } else if (kind < 95) {
      w.add("- %02d %s %02d:%02d:%02d SQSH Scanning %s\r\n", w.day, m, w.hh(), w.mm(), w.ss(),
            w.tag());
    } else {
      w.add("\r\n");
    }
  });
}

// Same layout as the months style, but only 8% of the lines are traffic. The rest are free text of
// random words, and three quarters of those lines may have tabs between the words.
void fixedColumnTabbed(Writer& w) {
  static const char* const kWords[] = {"message",  "packet",  "from",    "node", "area",
                                       "scanned",  "bundle",  "zone",    "net",  "point",
                                       "outbound", "inbound", "netmail", "echo", "arcmail"};
  w.eachRun([&] {
    const char* const m = w.monthName();
    if (w.random.below(100) < 8) {
      w.add(": %02d %s %02d:%02d:%02d SQSH    %-14s (Toss=%04d  Sent=%04d  Dupe=%04d)\r\n", w.day,
            m, w.hh(), w.mm(), w.ss(), w.tag(), w.random.below(61), w.random.below(9),
            w.random.below(4) == 3 ? w.random.below(4) : 0);
      return;
    }
    char text[256];
    const int want = 40 + w.random.below(141);  // a line of 60 to 200 bytes
    const bool tabbed = w.random.below(4) < 3;
    int n = 0;
    // Words are added until the text is at least as long as wanted. The start of a round is at
    // most 179 and a word with its separator adds at most 9, so the 256 bytes are enough.
    while (n < want) {
      const char* word = kWords[w.random.below(15)];
      n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "%s%s",
                         n == 0 ? "" : (tabbed && w.random.chance(20) ? "\t" : " "), word);
    }
    // Cuts the text to the exact length, in the middle of a word if need be. With 40 wanted and 38
    // written, adding " message" makes 46, and the cut leaves " m" of it.
    text[want] = '\0';
    w.add("%c %02d %s %02d:%02d:%02d SQSH %s\r\n", "+-* #"[w.random.below(5)], w.day, m, w.hh(),
          w.mm(), w.ss(), text);
  });
}

// Chatter as a busy system writes it: long lines (60 to 240 bytes, most past
// 80 columns) where a tab comes before a network address in half of them and
// colons stand in the free text, a NUL now and then, 8% traffic lines.
void fixedColumnChatter(Writer& w) {
  static const char* const kWords[] = {"session", "with",  "node",    "packet", "bundle",
                                       "mailer",  "sent",  "netmail", "poll",   "files",
                                       "inbound", "crash", "hold",    "echo",   "arcmail"};
  static const char* const kColons[] = {"Subj:", "re:", "CPS:", "From:", "time:", "Err:"};
  w.eachRun([&] {
    const char* const m = w.monthName();
    const int kind = w.random.below(100);
    if (kind < 8) {
      w.add(": %02d %s %02d:%02d:%02d SQSH    %-14s (Toss=%04d  Sent=%04d  Dupe=%04d)\r\n", w.day,
            m, w.hh(), w.mm(), w.ss(), w.tag(), w.random.below(61), w.random.below(9),
            w.random.below(4) == 3 ? w.random.below(4) : 0);
      return;
    }
    if (kind < 9) {
      w.add("! %02d %s %02d:%02d:%02d SQSH Bad packet %08X.PKT\r\n", w.day, m, w.hh(), w.mm(),
            w.ss(), w.hex());
      return;
    }
    char text[320];
    const int want = 40 + w.random.below(181);  // a line of 60 to 240 bytes
    const bool address = w.random.below(2) == 0;
    int n = 0;
    while (n < want) {
      const auto room = sizeof text - static_cast<std::size_t>(n);
      const char* const gap = n == 0 ? "" : " ";
      const int pick = w.random.below(100);
      // When the line has no addresses, draws below 12 fall through to the next branch. Such lines
      // get a colon word in 20% of the draws, the others an address in 12% and a colon word in 8%.
      if (address && pick < 12) {
        // The tab takes the place of the gap here, so an address directly follows it.
        n += std::snprintf(text + n, room, "\t%d:%d/%d", 1 + w.random.below(4),
                           200 + w.random.below(5000), w.random.below(999));
      } else if (pick < 20) {
        n += std::snprintf(text + n, room, "%s%s", gap, kColons[w.random.below(6)]);
      } else if (pick < 22) {
        n += std::snprintf(text + n, room, "\t");
      } else {
        n += std::snprintf(text + n, room, "%s%s", gap, kWords[w.random.below(15)]);
      }
    }
    // The loop left at least this many characters, so the cut falls inside the written text. The
    // buffer holds the longest case: 219 characters plus an 11-character address.
    text[want] = '\0';
    // A NUL in one line in a hundred, before a byte of its text.
    const int nul = w.random.below(100) == 0 ? w.random.below(want) : -1;
    w.add("%c %02d %s %02d:%02d:%02d SQSH ", "+-* #"[w.random.below(5)], w.day, m, w.hh(), w.mm(),
          w.ss());
    if (nul >= 0) {
      // Writes the first nul characters, a NUL, then the rest from the same position. Nothing is
      // overwritten, so the line becomes one byte longer; with nul at 0 the NUL comes right after
      // the stamp.
      w.add("%.*s%c%s\r\n", nul, text, '\0', text + nul);
    } else {
      w.add("%s\r\n", text);
    }
  });
}

// Lines end in a bare LF and carry a full stamp with a two-digit year, such as 22-Dec-26. The
// clock moves only after each packet and before the export scan, so many lines of a run share a
// second.
void crashMail(Writer& w) {
  w.eachRun([&] {
    const int yy = w.year % 100;
    const char* const m = w.monthName();
    // Writes only the start of a line; the add() that follows has to supply the text and the line
    // end.
    const auto head = [&](char c) {
      w.add("%c %02d-%s-%02d %02d:%02d:%02d ", c, w.day, m, yy, w.hh(), w.mm(), w.ss());
    };
    head('-');
    w.add("CrashMail II 1.7 started successfully!\n");
    head('^');
    w.add("Tossing files in /var/spool/ftn/inbound...\n");
    const int packets = 1 + w.random.below(6);
    for (int p = 0; p < packets; ++p) {
      head('^');
      w.add("Tossing %08x.pkt (%dK) from 2:%d/%d.0 (%02d-%s-%02d %02d:%02d:%02d) / 4d\n", w.hex(),
            w.random.below(40), 200 + w.random.below(100), w.random.below(999), w.day, m, yy,
            w.hh(), w.mm(), w.ss());
      if (w.random.chance(20)) {
        head('!');
        w.add("Duplicate message in %s\n", w.tag());
      }
      if (w.random.chance(3)) {
        head('!');
        w.add("Wrong password\n");
        head('!');
        w.add("Renaming /var/spool/ftn/inbound/%08x.pkt to .bad\n", w.hex());
      }
      w.tick();
    }
    const int areas = 2 + w.random.below(8);
    int read = 0;
    for (int a = 0; a < areas; ++a) {
      const int n = w.random.below(30);
      // Sums the area counts so that the total lines below agree with them: areas with 5, 0 and 12
      // messages give 17 read, written and imported. An area with no messages still gets its line.
      read += n;
      head('=');
      if (w.random.chance(25)) {
        w.add("Area %s -- %d messages (%d dupes)\n", w.tag(), n, 1 + w.random.below(3));
      } else {
        w.add("Area %s -- %d messages\n", w.tag(), n);
      }
    }
    head('=');
    w.add("   Total ->     Read messages: %6d     Written messages: %6d\n", read, read);
    head('=');
    w.add("Imported -> Imported messages: %6d      Routed netmails: %6d\n", read, 0);
    head('=');
    w.add("     Bad ->      Bad messages: %6d   Duplicate messages: %6d\n", w.random.below(2),
          w.random.below(3));
    head('^');
    w.add("Scanning for orphan files\n");
    head('^');
    w.add("Scanning for old packets\n");
    w.tick();
    // The scan goes area by area.
    int exports = 0;
    for (int areasScanned = w.random.below(4); areasScanned > 0; --areasScanned) {
      // Drawn once for each area, so the export lines that follow one another name the same area.
      const char* tag = w.tag();
      // exports goes up with each message line and runs on across areas: two areas with 2 and 3
      // messages end in "5 messages exported". If no area was scanned, that line is left out.
      for (int e = 1 + w.random.below(4); e > 0; --e, ++exports) {
        head('=');
        w.add("Exporting message #%d from \"John Doe\" to \"All\" in %s\n",
              1 + w.random.below(9999), tag);
      }
    }
    if (exports > 0) {
      head('-');
      w.add("%d messages exported\n", exports);
    }
    head('=');
    w.add("Sending %08x.pkt unpacked to 2:201/300.0\n", w.hex());
    head('-');
    w.add("CrashMail end\n");
  });
}

void sbbsEcho(Writer& w) {
  w.eachRun([&] {
    const auto head = [&] {
      w.add("%04d-%02d-%02d %02d:%02d:%02d ", w.year, w.month, w.day, w.hh(), w.mm(), w.ss());
    };
    // Drawn once per run because the opening and the closing line must show the same process
    // number.
    const unsigned pid = 1000 + static_cast<unsigned>(w.random.below(30000));
    head();
    w.add("SBBSecho 3.20-Linux r1.2 (PID %u) invoked with options: -ni\n", pid);
    const int packets = 1 + w.random.below(5);
    for (int p = 0; p < packets; ++p) {
      head();
      w.add("Importing in/%08x.pkt (Type 2+, %d.%dKB) from 2:%d/%d to 2:201/100\n", w.hex(),
            w.random.below(40), w.random.below(10), 200 + w.random.below(100), w.random.below(999));
      if (w.random.chance(3)) {
        head();
        w.add("Bad packet detected (reason: pkt-passwd): in/%08x.bad\n", w.hex());
      }
      w.tick();
    }
    if (w.random.chance(20)) {
      head();
      w.add("John Doe (2:201/200) To: Sysop (2:201/100) Imported\n");
    }
    const int areas = 2 + w.random.below(8);
    int total = 0;
    for (int a = 0; a < areas; ++a) {
      // Kept in a variable because the import line names the tag twice and a duplicate line after
      // it must name the same area.
      const char* tag = w.tag();
      const int n = w.random.below(30);
      total += n;
      head();
      w.add("Imported: %5d msgs %32s <- %s\n", n, tag, tag);
      if (w.random.chance(20)) {
        head();
        w.add("Duplicate: %4d detected in %s\n", 1 + w.random.below(3), tag);
      }
    }
    head();
    w.add("Imported: %5d msgs total\n", total);
    const int exports = w.random.below(4);
    for (int e = 0; e < exports; ++e) {
      const char* tag = w.tag();
      head();
      w.add("Exported: %5d msgs %32s -> %s\n", 1 + w.random.below(5), tag, tag);
    }
    head();
    w.add("SBBSecho (PID %u) exiting with error level 0, EchoMail(%d imported, %d exported)\n", pid,
          total, exports);
  });
}

void hpt(Writer& w) {
  w.eachRun([&] {
    // These stamps have a time but no date. The date stands only in the dashed line that opens
    // each run, so a reader has to carry it forward to the lines below.
    const auto head = [&](char key) { w.add("%c %02d:%02d:%02d  ", key, w.hh(), w.mm(), w.ss()); };
    w.add("----------  %s %02d %s %04d, hpt/lnx 1.9.0-cur 2024-03-02\n", w.weekdayName(), w.day,
          w.monthName(), w.year);
    head('1');
    w.add("Start tossing...\n");
    const int packets = 1 + w.random.below(5);
    for (int p = 0; p < packets; ++p) {
      head('6');
      w.add("pkt: /var/spool/ftn/inb/%08x.pkt [2:5020/%d]\n", w.hex(), w.random.below(9999));
      if (w.random.chance(3)) {
        head('A');
        w.add("pkt: /var/spool/ftn/inb/%08x.pkt Password Error for 2:5020/9.0\n", w.hex());
        head('A');
        w.add("Renaming pkt/arc to .sec\n");
      }
      w.tick();
    }
    head('4');
    w.add("Statistics:\n");
    head('4');
    w.add("    arc:   0   netmail:   1   echomail:  14   CC:   0\n");
    head('4');
    w.add("   bad:   0   dupes:   3\n");
    head('4');
    w.add("Areas summary:\n");
    const int areas = 2 + w.random.below(8);
    for (int a = 0; a < areas; ++a) {
      head('4');
      w.add("echo area %s - %d msgs\n", w.tag(), w.random.below(30));
    }
    if (w.random.chance(30)) {
      head('4');
      w.add("dupe area DUPES - %d msgs\n", 1 + w.random.below(4));
    }
    head('1');
    w.add("Start scanning...\n");
    const int scans = w.random.below(4);
    for (int s = 0; s < scans; ++s) {
      head('4');
      w.add("Scanning area: %s\n", w.tag());
    }
    if (scans > 0) {
      head('E');
      // The same heading as after tossing, and the same form of area line beneath it. Only the key
      // in the first column, E instead of 4, sets exported counts apart from tossed ones.
      w.add("Areas summary:\n");
      for (int s = 0; s < scans; ++s) {
        head('E');
        w.add("echo area %s - %d msgs\n", w.tag(), 1 + w.random.below(5));
      }
    }
    w.add("\n");
  });
}

void fmail(Writer& w) {
  w.eachRun([&] {
    // The only line of the summary with a date and time; the table rows have none and belong to
    // this heading. The clock stands still within a run.
    w.add(
        "\r\n----------  %s %04d-%02d-%02d %02d:%02d:%02d, FMail-W32 2.3.2.0 - Toss "
        "Summary\r\n\r\n",
        w.weekdayName(), w.year, w.month, w.day, w.hh(), w.mm(), w.ss());
    w.add("Board  Area name                                           #Msgs  Dupes\r\n");
    w.add("-----  --------------------------------------------------  -----  -----\r\n");
    if (w.random.chance(20)) {
      // This row ends after the message count, so it has one column fewer than the area rows.
      w.add("    7  %-50s  %5d\r\n", "Bad messages", 1 + w.random.below(3));
    }
    const int areas = 2 + w.random.below(10);
    for (int a = 0; a < areas; ++a) {
      w.add("%5d  %-50s  %5d  %5d\r\n", 1 + w.random.below(400), w.tag(), w.random.below(30),
            w.random.chance(20) ? 1 + w.random.below(3) : 0);
    }
    w.add("-----  --------------------------------------------------  -----  -----\r\n");
    // An empty string padded to 50 characters keeps the totals under their columns. The first
    // number is the count of area rows; the two totals are drawn separately and are not the sums
    // of the rows.
    w.add("%5d  %50s  %5d  %5d\r\n", areas, "", w.random.below(300), w.random.below(9));
    w.add("\r\nReceived from node        #Msgs  Dupes  Sec V\r\n");
    w.add("------------------------  -----  -----  -----\r\n");
    w.add("2:280/%-19d  %5d  %5d      0\r\n", w.random.below(9999), w.random.below(300),
          w.random.below(9));
  });
}

void enigma(Writer& w) {
  w.eachRun([&] {
    char time[40];
    // Fills the one shared buffer and returns it, so a single add() call can use only one stamp.
    // Each call draws new milliseconds, even when the clock has not moved.
    const auto stamp = [&] {
      std::snprintf(time, sizeof time, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", w.year, w.month,
                    w.day, w.hh(), w.mm(), w.ss(), w.random.below(1000));
      return time;
    };
    // Stops just before the value of level, so each format that follows has to begin with the
    // number, 30 or 40 here.
    constexpr const char* kHead =
        "{\"name\":\"ENiGMA\xC2\xBD\",\"hostname\":\"bbs\",\"pid\":4242,\"level\":";
    const int noise = 2 + w.random.below(6);
    for (int i = 0; i < noise; ++i) {
      w.add(
          "%s30,\"module\":\"ftn_bso\",\"msg\":\"Scanning outbound for %s\",\"time\":\"%s\","
          "\"v\":0}\n",
          kHead, w.tag(), stamp());
      w.add(
          "%s30,\"sessionId\":\"%08x\",\"msg\":\"Connection from 10.0.%d.%d\",\"time\":\"%s\","
          "\"v\":0}\n",
          kHead, w.hex(), w.random.below(256), w.random.below(256), stamp());
      w.tick();
    }
    char success[512], dupes[256];
    int s = 0, d = 0;
    const int areas = 1 + w.random.below(5);
    for (int a = 0; a < areas; ++a) {
      // Builds the inside of a JSON object, with a comma before each entry but the first. At most
      // 5 entries of up to 26 characters fit easily in the 512 bytes. There is at least one area,
      // so the buffer is always filled.
      s += std::snprintf(success + s, sizeof success - static_cast<std::size_t>(s), "%s\"%s\":%d",
                         a == 0 ? "" : ",", w.tag(), 1 + w.random.below(30));
    }
    if (w.random.chance(30)) {
      d += std::snprintf(dupes, sizeof dupes, "\"%s\":%d", w.tag(), 1 + w.random.below(3));
    }
    // When no duplicates were drawn, d is still 0 and nothing has been written to the buffer. This
    // makes it an empty string, so the line shows areaDuplicates as {}.
    dupes[d] = '\0';
    w.add(
        "%s30,\"module\":\"ftn_bso\",\"packetPath\":\"/enigma/in/%08x.pkt\",\"areaSuccess\":{%s},"
        "\"areaFail\":{},\"areaDuplicates\":{%s},\"msg\":\"Packet %08x.pkt imported with %d new "
        "message(s)\",\"time\":\"%s\",\"v\":0}\n",
        kHead, w.hex(), success, dupes, w.hex(), areas, stamp());
    if (w.random.chance(40)) {
      w.add(
          "%s30,\"module\":\"ftn_bso\",\"areaTag\":\"%s\",\"messagesExported\":%d,\"msg\":"
          "\"Export complete\",\"time\":\"%s\",\"v\":0}\n",
          kHead, w.tag(), 1 + w.random.below(5), stamp());
    }
    if (w.random.chance(3)) {
      w.add(
          "%s40,\"module\":\"ftn_bso\",\"msg\":\"Packet rejected: password mismatch\",\"time\":"
          "\"%s\",\"v\":0}\n",
          kHead, stamp());
    }
  });
}

// Each added message has its own line, with no count per area, so an area's traffic is found only
// by counting lines.
void mystic(Writer& w) {
  w.eachRun([&] {
    const auto head = [&](char c) {
      // The stamp stops at the minute, so lines that are seconds apart often look simultaneous.
      w.add("%c %s %02d %04d %02d:%02d ", c, w.monthName(), w.day, w.year, w.hh(), w.mm());
    };
    head('+');
    w.add("=> Startup using mutil.ini\n");
    head('+');
    w.add("Process: Importing EchoMail\n");
    const int packets = 1 + w.random.below(4);
    for (int p = 0; p < packets; ++p) {
      head('+');
      w.add("Importing %08X.PKT (2:5020/%d to 2:5020/2)\n", w.hex(), w.random.below(9999));
      const int added = 1 + w.random.below(12);
      for (int a = 0; a < added; ++a) {
        head('+');
        w.add("    Added Msg #%d to %s\n", 1 + w.random.below(99999), w.tag());
      }
      if (w.random.chance(20)) {
        head('!');
        w.add("      Duplicate message found in %s\n", w.tag());
      }
      if (w.random.chance(3)) {
        head('!');
        w.add("%08X.PKT is not valid PKT\n", w.hex());
      }
      // Up to 20 seconds for each packet, where the other styles move by at most 2.
      w.tick(20);
    }
    head('+');
    w.add("Results: Total %d echo %d net 0 dupe %d\n", w.random.below(50), w.random.below(50),
          w.random.below(3));
  });
}

}  // namespace

// Returns false for an unknown kind before a Writer exists, so nothing is written to the stream.
// The caller has to make sure of a valid date and of days being at least 1.
bool writeBenchLog(std::ostream& out, std::string_view kind, std::uint64_t bytes, int year,
                   int month, int day, int days) {
  using Mix = void (*)(Writer&);
  // A new style needs its function and an entry here. The names are matched exactly, case
  // included, and make-bench-log repeats them in its usage text.
  constexpr std::pair<std::string_view, Mix> kKinds[] = {{"months", fixedColumnMonths},
                                                         {"tabbed", fixedColumnTabbed},
                                                         {"chatter", fixedColumnChatter},
                                                         {"crashmail", crashMail},
                                                         {"sbbsecho", sbbsEcho},
                                                         {"hpt", hpt},
                                                         {"fmail", fmail},
                                                         {"enigma", enigma},
                                                         {"mystic", mystic}};
  for (const auto& [name, mix] : kKinds) {
    if (name != kind) continue;
    // Destroyed on the way out of the function, so all of the log has been handed to the stream by
    // the time the caller gets true.
    Writer writer(out, bytes, year, month, day, days);
    mix(writer);
    return true;
  }
  return false;
}

void writeBenchEchoList(std::ostream& out) {
  char line[64];
  for (std::size_t i = 0; i < kListed; ++i) {
    // The description starts in column 16. FIDO.SYSOP gets 5 blanks, then "The FIDO.SYSOP echo";
    // the longest listed tag has 11 characters, so a gap always remains. A line has at most 46
    // characters and fits the buffer.
    const int n = std::snprintf(line, sizeof line, "%-15sThe %.20s echo\r\n", kTags[i], kTags[i]);
    out.write(line, n);
  }
}

}  // namespace torva::example
