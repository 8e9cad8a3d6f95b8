#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "port/processor.h"

// Where an x86 processor may have AVX2, the loop over ordinary lines is also
// built for it, and that build is chosen when the processor has it.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(TORVA_BYTEWISE_SEARCH) && !defined(TORVA_WORDWISE_SEARCH)
#define TORVA_AVX2_SEARCH 1
#endif

namespace torva {

// Bytes below ESC are the ones that reading may treat specially and that
// writing escapes with a NUL.
inline constexpr unsigned char kFirstPlainByte = 0x1b;

inline constexpr std::size_t kMaxRecordLength = 135;
// A tab stores spaces up to the next multiple of this many columns.
inline constexpr std::size_t kTabStop = 8;

// The reading rules of a text file, over bytes already in memory: the one
// place they are written. A record is at most recordLength characters:
//
// - a byte from ESC up is stored;
// - a line ends at a CR, which is consumed with an LF right after it, or at
//   an LF alone, one with no such CR before it and no CR after it; an LF
//   right before a CR is skipped, as the CR ends the line. So CR LF, LF CR,
//   CR and LF alone each end a line once, and a file may mix them. A CR that
//   a NUL makes data is a character, not a line end, and an LF after it
//   stands alone;
// - TAB stores spaces up to the next multiple of eight, at most to the end of
//   the record, which it then completes;
// - Ctrl-Z ends the data and is not consumed, so every later read meets it;
// - NUL makes the byte after it data and is dropped; a NUL as the data's last
//   byte gives a record of its own status ("04");
// - any other byte below ESC is stored;
// - a full record consumes the line end right after it, and leaves anything
//   else for the next record: the rest of its line.
//
// Whether an LF stands alone, and whether an LF follows a CR, is told by the
// byte after it: a line end is taken only once that byte is seen or the data
// has ended.
//
// An ordinary line (plain bytes up to a line end, or a full record of them) is
// taken where it lies, found by the control-byte search 64 bytes at a time; a
// line whose only other control bytes are tabs is built run by run in a
// scratch record by the same search; any other is decoded into a record area
// by the rules. Nothing here reads
// a file: the reader hands over what its buffer holds and brings more when a
// record runs past it.
class LineDecoder {
 public:
  // How a record came out of decode().
  enum class Outcome {
    kLine,        // a record: the line, ended by its line end or the data's end
    kLineGoesOn,  // a record: as much of the line as fits; the rest comes next
    kNulAtEnd,    // a record ended by a NUL that was the data's last byte
    kEnd,         // no record: the end of the data
    kEndAtCtrlZ,  // no record: a Ctrl-Z, which ends the data
    kNeedsMore,   // the bytes ran out before the record was complete
  };

  // `recordLength` is at most kMaxRecordLength.
  explicit LineDecoder(std::size_t recordLength) : length_(recordLength) {}

  std::size_t recordLength() const { return length_; }
  // The bytes an ordinary line is looked for in: those past the position
  // must number more than this, as the search may look that far ahead.
  std::size_t reach() const { return length_ + 2 * kScanWindow; }
  // The bytes were moved or replaced: what the search found no longer holds.
  void forgetSearch() { searchValid_ = false; }

  // Hands each ordinary line of `bytes` from `position` on to
  // visit(line, goesOn), `goesOn` telling that the line filled the record and
  // goes on in the next, as long as each begins before `limit` (at most
  // limit + reach() bytes are looked at) and visit returns true; `position`
  // moves past the lines taken.
  // When it stops at a line that needs the rules, plainBytes() counts the
  // plain bytes that line starts with. Defined in record/ordinary_lines.h, for
  // the one loop that reads a whole log; elsewhere takeOrdinaryLine() serves.
  // Given marks (`kMarks`), for a visit that counts only records starting
  // with one of them, a record with tabs whose first byte is none of them
  // (the first of a line or one it goes on into) is not built: visit gets an
  // empty record in its place, with the same `goesOn`, and the records after
  // it start where they would have; a line none of whose records can start
  // so may be passed over: passLines(n) tells of n such lines, each of
  // which would have come as one empty record that does not go on.
  template <char... kMarks, class Visit, class PassLines>
  void forEachOrdinaryLine(const char* bytes, std::size_t& position, std::size_t limit,
                           Visit&& visit, PassLines&& passLines);
  // The ordinary line at `position`, if the line there is one.
  bool takeOrdinaryLine(const char* bytes, std::size_t& position, std::size_t limit,
                        std::string_view& line, bool& goesOn);
  std::size_t plainBytes() const { return plain_; }

  // Decodes one record by the rules from bytes[position, size) into
  // record[stored...], `stored` characters being there already; the
  // control-byte search may read kScanWindow bytes past `size`. kNeedsMore
  // leaves position and stored where a later call, with the same bytes moved
  // and more after them, goes on; with `dataEnded` it never comes.
  Outcome decode(const char* bytes, std::size_t& position, std::size_t size, bool dataEnded,
                 char* record, std::size_t& stored) const;

  // Where reading starts afresh at or after bytes[from]: right after the
  // first line end there that the bytes tell for sure, the byte after it
  // among them. Whether a CR or an LF is data is told by the run of NULs
  // before it, which tells nothing when it reaches back to the first byte,
  // unless the bytes are the file's from its start (`fileStart`).
  static std::optional<std::size_t> lineStartAfter(std::string_view bytes, std::size_t from,
                                                   bool fileStart);

  // Where a tab stored at `column` of a record ends: at the next multiple of
  // kTabStop, at most at the record's end.
  std::size_t tabStopAfter(std::size_t column) const {
    return std::min((column / kTabStop + 1) * kTabStop, length_);
  }

  // The control-byte search may read this far past the bytes it is given.
  static constexpr std::size_t kScanWindow = 64;

  // Where the processor has AVX2, lines are read by the loop built for it:
  // its search takes 32 bytes at a time, and lines that cannot count are
  // passed over whole windows at a time. A test may turn that off to try
  // the generic build.
  static void setAvx2(bool on) { avx2_ = on && processorHasAvx2(); }

  // Whole windows are passed over in one of two ways where a record's
  // length is a multiple of kTabStop: telling marks at the plain bytes a
  // line starts with from the others, which leaves the window to a line at
  // a time when any other lies there, or telling the tab stops of every
  // line, where a later record can start. The first costs less where marks
  // past a line's start are rare; the second where they are common, as
  // colons in chatter are. The decoder takes the second once the first has
  // left two windows in a row of 256 to a line at a time for such marks, and
  // goes back to try the first after 32768 windows. A test may hold either.
  enum class WindowWay { kChosen, kPlainStarts, kTabStops };
  static void setWindowWay(WindowWay way) { windowWay_ = way; }

 private:
  // The loop of forEachOrdinaryLine(), built for AVX2 (`kAvx2`) or for any
  // processor of the target.
  template <bool kAvx2, char... kMarks, class Visit, class PassLines>
  [[gnu::always_inline]] void readOrdinaryLines(const char* bytes, std::size_t& position,
                                                std::size_t limit, Visit&& visit,
                                                PassLines&& passLines);
#if defined(TORVA_AVX2_SEARCH)
  template <char... kMarks, class Visit, class PassLines>
  [[gnu::noinline, gnu::flatten, gnu::target("avx2,popcnt,bmi,bmi2,lzcnt")]] void
  readOrdinaryLinesAvx2(const char* bytes, std::size_t& position, std::size_t limit, Visit&& visit,
                        PassLines&& passLines);
#endif

  // Passes over the lines from `at` on, while they cannot count (the first
  // byte of each is none of `kMarks`), hold nothing below ESC but tabs
  // before their line ends, and none of their records but the first starts
  // with a mark, as long as the lines begin before `limit`. The search
  // (`base`) stands at or before `at`. Tells how many lines were passed
  // over, where the first line not passed over starts (or the first of its
  // records that starts with a mark, with the count of those before it),
  // and a base at or before it for the search. Defined in
  // record/ordinary_lines.h.
  struct UnmarkedLines {
    std::size_t at;
    std::size_t searchBase;
    std::size_t lines;
    // Where `at` is a record a line goes on into, the records of that line
    // before it, which cannot count: each comes as an empty record that goes
    // on.
    std::size_t records;
  };
  template <char... kMarks>
  [[gnu::noinline, gnu::flatten]] UnmarkedLines passOverUnmarkedLines(const char* bytes,
                                                                      std::size_t at,
                                                                      std::size_t limit,
                                                                      std::size_t base);
#if defined(TORVA_AVX2_SEARCH)
  // The same, built for a processor with AVX2 and its bit instructions
  // (processorHasAvx2()), which also passes over whole windows at once.
  template <char... kMarks>
  [[gnu::noinline, gnu::flatten, gnu::target("avx2,popcnt,bmi,bmi2,lzcnt")]] UnmarkedLines
  passOverUnmarkedLinesAvx2(const char* bytes, std::size_t at, std::size_t limit, std::size_t base);
#endif
  // What both are built from.
  template <bool kWholeWindows, char... kMarks>
  [[gnu::always_inline]] UnmarkedLines passOverLines(const char* bytes, std::size_t at,
                                                     std::size_t limit, std::size_t base);
  // Whether no record after the first of the line at `at`, which ends at
  // `end` and holds nothing below ESC but tabs before it, starts with a mark
  // at or before `lastMark`; its bytes are looked at 64 at a time from
  // `window`, which starts at or before `at`.
  template <char... kMarks>
  bool marksStartNoLaterRecord(const char* bytes, std::size_t at, std::size_t window,
                               std::size_t end, std::size_t lastMark) const;

  static bool avx2_;
  static WindowWay windowWay_;

  // Which way whole windows are passed over (setWindowWay()), and the
  // windows passed since the way was chosen or since the first way last
  // left a window to a line at a time: at first, more than that way's two
  // windows in a row take.
  static constexpr std::size_t kFirstWindowsInWay = 257;
  bool byTabStops_ = false;
  std::size_t windowsInWay_ = kFirstWindowsInWay;
  // Where a line starts that passing over lines last stopped at because a
  // record of it after the first starts with a mark: asked to pass over
  // lines from there, it passes none at once. Where the bytes have changed
  // since, passing none is still right: the line is then read as any other.
  std::size_t heldLine_ = ~std::size_t{0};

  std::size_t length_;
  // Where the search stands: `bits_` marks the bytes below ESC among the 64
  // from `searchBase_`, and none lies between the position and it.
  std::size_t searchBase_ = 0;
  std::uint64_t bits_ = 0;
  bool searchValid_ = false;
  std::size_t plain_ = 0;
  // A line with tabs, as its record holds it, and room for the copies of
  // whole blocks that build it.
  static constexpr std::size_t kScratchSlack = 16;
  char scratch_[kMaxRecordLength + kScratchSlack];
};

}  // namespace torva
