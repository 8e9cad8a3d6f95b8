#pragma once

// The fast path of the reading rules: ordinary lines found by the control-byte
// search. Only the code that runs the search includes this header, so that the
// vector instructions' headers reach no other file.

#include <algorithm>
#include <bit>
#include <cstring>

#include "record/control_bytes.h"
#include "record/line_decoder.h"

namespace torva {

// Whether `first` is one of the marks of the records a visit counts.
template <char... kMarks>
inline bool isMark(char first) {
  return ((first == kMarks) || ...);
}

inline bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

// The bytes of the line end at `end` (a CR or an LF there): a CR with the LF
// after it, an LF alone, or an LF, the CR after it and the LF after that.
inline std::size_t lineEndLength(const char* bytes, std::size_t end) {
  if (bytes[end] == '\r') return bytes[end + 1] == '\n' ? 2 : 1;
  if (bytes[end + 1] != '\r') return 1;
  return bytes[end + 2] == '\n' ? 3 : 2;
}

// Up to the last mark before its end, the records of the line are followed
// as they would be built, from tab to tab, the tabs found 64 bytes at a time
// from `window` on.
template <char... kMarks>
inline bool LineDecoder::marksStartNoLaterRecord(const char* bytes, std::size_t at,
                                                 std::size_t window, std::size_t end,
                                                 std::size_t lastMark) const {
  const std::size_t skip = at - window;
  std::uint64_t tabsAhead = matchBitsOf<'\t'>(bytes + window) >> skip << skip;
  std::size_t stored = 0;
  std::size_t runStart = at;
  for (;;) {
    while (tabsAhead == 0 && window + kScanWindow <= end) {
      window += kScanWindow;
      tabsAhead = matchBitsOf<'\t'>(bytes + window);
    }
    const std::size_t next =
        tabsAhead == 0
            ? end
            : std::min(end, window + static_cast<std::size_t>(std::countr_zero(tabsAhead)));
    tabsAhead &= tabsAhead - 1;
    // The plain bytes before `next`, which may fill records.
    for (std::size_t room = length_ - stored; runStart + room <= next; room = length_, stored = 0) {
      runStart += room;
      if (runStart > lastMark) return true;
      if (runStart < next && isMark<kMarks...>(bytes[runStart])) return false;
    }
    // Every record from here on starts past the tab at `next`.
    if (next == end || next >= lastMark) return true;
    stored = tabStopAfter(stored + next - runStart);
    runStart = next + 1;
    if (stored == length_) {
      stored = 0;
      if (runStart > lastMark) return true;
      if (isMark<kMarks...>(bytes[runStart])) return false;
    }
  }
}

// The windows of the ways of passing whole windows over
// (LineDecoder::setWindowWay()).
inline constexpr std::size_t kPlainStartWindows = 256;
inline constexpr std::size_t kTabStopWindows = 32768;

// Of `marks`, bytes of a window that stand at tab stops (`atStops`) past the
// starts of their lines, those where a record after the first starts: as many
// tab stops into the line as a record holds (`stopsPerRecord`), or a multiple
// of that. The line in hand, which a mark before the first of `starts` lies
// in, has `stopsInHand` tab stops before the window.
inline std::uint64_t marksStartingRecords(std::uint64_t marks, std::uint64_t starts,
                                          std::uint64_t atStops, std::size_t stopsInHand,
                                          std::size_t stopsPerRecord) {
  std::uint64_t starting = 0;
  for (std::uint64_t rest = marks; rest != 0; rest &= rest - 1) {
    const std::uint64_t mark = rest & (~rest + 1);
    const std::uint64_t before = mark - 1;
    const std::uint64_t startsBefore = starts & before;
    // The tab stops of the mark's line from its start up to the mark.
    std::size_t stops = stopsInHand;
    std::uint64_t line = before;
    if (startsBefore != 0) {
      stops = 0;
      line &= ~((std::uint64_t{1} << (63 - std::countl_zero(startsBefore))) - 1);
    }
    stops += static_cast<std::size_t>(std::popcount(atStops & line));
    if (stops % stopsPerRecord == 0) starting |= mark;
  }
  return starting;
}

template <char... kMarks>
LineDecoder::UnmarkedLines LineDecoder::passOverUnmarkedLines(const char* bytes, std::size_t at,
                                                              std::size_t limit, std::size_t base) {
  return passOverLines<false, kMarks...>(bytes, at, limit, base);
}

#if defined(TORVA_AVX2_SEARCH)
template <char... kMarks>
LineDecoder::UnmarkedLines LineDecoder::passOverUnmarkedLinesAvx2(const char* bytes, std::size_t at,
                                                                  std::size_t limit,
                                                                  std::size_t base) {
  return passOverLines<true, kMarks...>(bytes, at, limit, base);
}
#endif

// Built for AVX2 (`kWholeWindows`), whole windows of 64 bytes are decided
// at once, with no branch for each line: the line ends give where lines
// start, and a line that starts with a mark ends the pass. Any other mark
// must lie in the plain bytes a line starts with, less than a record's
// length from its start, where no record but the first can start:
// otherwise, or where a byte below ESC other than a line end or a tab is in
// the window, or an LF comes right before a CR, the lines of that window
// are taken one at a time.
//
// One at a time, each window is searched once, for the line ends, tabs and
// marks of all the lines in it. A line's last mark before its end decides
// whether its records need following: none after the first can start
// before `earliest`, a record's length into plain bytes, or past the first
// tab as far as the columns left take when no byte fills more than a tab
// stop. The first tab is taken from the window the line starts in, and
// where that has none, the window's end stands for it: a later first tab
// only moves `earliest` further on.
template <bool kWholeWindows, char... kMarks>
inline LineDecoder::UnmarkedLines LineDecoder::passOverLines(const char* bytes, std::size_t at,
                                                             std::size_t limit, std::size_t base) {
  std::size_t window = at >= base && at < base + kScanWindow ? base : at;
  UnmarkedLines passed{at, window, 0, 0};
  // A line the last run ended at, as one of its records after the first
  // starts marked, is not looked at again.
  if (at == heldLine_) return passed;
  // The window of those from `window` on, or before it, that holds `position`.
  const auto windowOf = [&](std::size_t position) {
    return position >= window
               ? window
               : window - (window - position + kScanWindow - 1) / kScanWindow * kScanWindow;
  };
  const auto stopAt = [&](std::size_t position) {
    passed.at = position;
    passed.searchBase = windowOf(position);
    return passed;
  };
  // Deciding whole windows needs a record longer than a window.
  const bool wholeWindows = kWholeWindows && length_ >= kScanWindow;
  for (;;) {
#if defined(TORVA_AVX2_SEARCH)
    if constexpr (kWholeWindows) {
      const bool byTabStops =
          length_ % kTabStop == 0 &&
          (windowWay_ == WindowWay::kChosen ? byTabStops_ : windowWay_ == WindowWay::kTabStops);
      const std::size_t firstWindow = window;
      if (wholeWindows && window + kScanWindow <= limit && byTabStops) {
        // Where a record's length is a multiple of kTabStop, a line's tab
        // stops are those of its records, and a record after the first
        // starts only at a byte that stands at a tab stop (tabStopBytes()):
        // a mark elsewhere past a line's start need not be looked at, and
        // one there only where it is as many tab stops into its line as a
        // record holds, or a multiple of that. The line in hand starts after
        // the last of `lastEnds`, the line ends of the window at
        // `lastEndWindow`, or at `at` while there are none; `begun` marks its
        // start when it lies in the window; `tabBefore` tells of a tab at the
        // last byte of the window before, `stopsBefore` of its bytes at tab
        // stops, and `stopsInHand` counts those of the line in hand before
        // the window.
        const std::size_t firstAt = at;
        std::uint64_t lastEnds = 0;
        std::size_t lastEndWindow = window;
        std::uint64_t begun = std::uint64_t{1} << (at - window);
        std::uint64_t mine = ~std::uint64_t{0} << (at - window);
        std::uint64_t tabBefore = 0;
        std::uint64_t stopsBefore = 0;
        std::size_t stopsInHand = 0;
        for (; window + kScanWindow <= limit; window += kScanWindow) {
          const WindowBytes found = windowBytesAvx2<kMarks...>(bytes + window);
          const std::uint64_t starts = (found.ends << 1 | begun) & mine;
          const std::uint64_t atStops =
              tabStopBytes(starts | found.tabs << 1 | tabBefore, stopsBefore);
          const std::uint64_t markedStarts = starts & found.marks;
          std::uint64_t doubtful = found.marks & mine & atStops & ~starts;
          // A byte left to the rules leaves the window's lines to the pass a
          // line at a time.
          if (found.others) break;
          if ((markedStarts | doubtful) != 0) {
            // The run may end in this window: at a line that starts
            // marked, or at a later record of a line that starts with a
            // mark, whichever comes first.
            const std::uint64_t passing =
                markedStarts != 0 ? mine & ((markedStarts & (~markedStarts + 1)) - 1) : mine;
            doubtful &= passing;
            if (doubtful != 0) {
              doubtful =
                  marksStartingRecords(doubtful, starts, atStops, stopsInHand, length_ / kTabStop);
            }
            if (doubtful != 0) {
              // The run ends at the first of them, where a record of its
              // line starts: the lines before are passed, and the records
              // of its line before it, each full and going on, are handed
              // over as empty ones (the count tells how many).
              const std::uint64_t first = doubtful & (~doubtful + 1);
              const std::uint64_t startsBefore = starts & (first - 1);
              std::size_t stops = stopsInHand;
              std::uint64_t line = first - 1;
              if (startsBefore != 0) {
                const std::uint64_t lineStart = std::uint64_t{1}
                                                << (63 - std::countl_zero(startsBefore));
                passed.lines +=
                    static_cast<std::size_t>(std::popcount(found.ends & mine & (lineStart - 1)));
                stops = 0;
                line &= ~(lineStart - 1);
              }
              stops += static_cast<std::size_t>(std::popcount(atStops & line));
              passed.records = stops / (length_ / kTabStop);
              return stopAt(window + static_cast<std::size_t>(std::countr_zero(first)));
            }
            if (markedStarts != 0) {
              passed.lines += static_cast<std::size_t>(std::popcount(found.ends & passing));
              return stopAt(window + static_cast<std::size_t>(std::countr_zero(markedStarts)));
            }
          }
          const std::uint64_t passedEnds = found.ends & mine;
          passed.lines += static_cast<std::size_t>(std::popcount(passedEnds));
          // The line in hand after the window: the one after its last line
          // end, or the same one; chosen with no branch, as both come in no
          // order.
          lastEndWindow = passedEnds != 0 ? window : lastEndWindow;
          lastEnds = passedEnds != 0 ? passedEnds : lastEnds;
          begun = passedEnds >> 63;
          mine = ~std::uint64_t{0};
          tabBefore = found.tabs >> 63;
          stopsBefore = atStops;
          // The stops from the last line start in the window on, or all of
          // the window's added to those before; with no branch.
          const int lastStart = 63 - std::countl_zero(starts | 1);
          stopsInHand = (stopsInHand & (std::size_t{0} - std::size_t{starts == 0})) +
                        static_cast<std::size_t>(std::popcount(atStops >> lastStart));
        }
        at = lastEnds != 0 ? lastEndWindow + kScanWindow -
                                 static_cast<std::size_t>(std::countl_zero(lastEnds))
                           : firstAt;
        windowsInWay_ += (window - firstWindow) / kScanWindow;
        if (windowsInWay_ > kTabStopWindows) {
          byTabStops_ = false;
          windowsInWay_ = 0;
        }
      } else if (wholeWindows && window + kScanWindow <= limit) {
        // The line in hand starts `sinceStart` bytes before the window's end;
        // `begun` marks its start when it lies in the window, and `plainSoFar`
        // tells whether it has held plain bytes alone up to the window.
        std::size_t sinceStart = window + kScanWindow - at;
        std::uint64_t begun = std::uint64_t{1} << (at - window);
        std::uint64_t mine = ~std::uint64_t{0} << (at - window);
        std::uint64_t plainSoFar = 0;
        bool doubtfulLeft = false;
        for (; window + kScanWindow <= limit; window += kScanWindow) {
          const WindowBytes found = windowBytesAvx2<kMarks...>(bytes + window);
          // The first byte of each line, after a line end or where the
          // line in hand began.
          const std::uint64_t starts = (found.ends << 1 | begun) & mine;
          const std::uint64_t markedStarts = starts & found.marks;
          // The plain bytes each line starts with, up to its first tab or line
          // end, while they are fewer than a record's length; there are no
          // other bytes below ESC.
          const std::uint64_t plain = ~found.controls;
          const std::uint64_t carried =
              plainSoFar & static_cast<std::uint64_t>(sinceStart <= length_);
          const std::uint64_t leading = plain & ~(plain + ((starts | carried) & plain));
          const std::uint64_t doubtful = found.marks & ~leading & ~starts;
          if (markedStarts != 0) {
            // The run ends in this window: its bytes are those of the lines
            // before the first that starts marked.
            const std::uint64_t passing = mine & ((markedStarts & (~markedStarts + 1)) - 1);
            if (((doubtful & passing) | static_cast<std::uint64_t>(found.others)) != 0) {
              doubtfulLeft = (doubtful & passing) != 0;
              break;
            }
            passed.lines += static_cast<std::size_t>(std::popcount(found.ends & passing));
            return stopAt(window + static_cast<std::size_t>(std::countr_zero(markedStarts)));
          }
          if (((doubtful & mine) | static_cast<std::uint64_t>(found.others)) != 0) {
            doubtfulLeft = (doubtful & mine) != 0;
            break;
          }
          const std::uint64_t passedEnds = found.ends & mine;
          passed.lines += static_cast<std::size_t>(std::popcount(passedEnds));
          // The line in hand after the window: the one after its last line
          // end, or the same one.
          const std::size_t none = std::size_t{0} - static_cast<std::size_t>(passedEnds == 0);
          sinceStart = kScanWindow + static_cast<std::size_t>(std::countl_zero(passedEnds | 1)) +
                       ((sinceStart + 1 - kScanWindow) & none);
          begun = passedEnds >> 63;
          mine = ~std::uint64_t{0};
          plainSoFar = leading >> 63;
        }
        at = window + kScanWindow - sinceStart;
        // Two windows left to a line at a time for their marks, near each
        // other, choose the tab stops.
        const std::size_t passedWindows = windowsInWay_ + (window - firstWindow) / kScanWindow;
        if (doubtfulLeft) {
          byTabStops_ = passedWindows <= kPlainStartWindows && length_ % kTabStop == 0;
          windowsInWay_ = 0;
        } else {
          windowsInWay_ = passedWindows;
        }
      }
    }
#endif
    // The lines that start in the window not decided whole, or the last
    // ones before `limit`, one at a time.
    const std::size_t until =
        wholeWindows && window + kScanWindow <= limit ? window + kScanWindow : limit;
    window = windowOf(at);
    LineBytes found = lineBytesOf<kMarks...>(bytes + window);
    // The last of the marks `marks` marks in the window, or `none`.
    const auto lastMarkIn = [&](std::uint64_t marks, std::size_t none) {
      return marks != 0
                 ? window + kScanWindow - 1 - static_cast<std::size_t>(std::countl_zero(marks))
                 : none;
    };
    std::size_t passedMark = 0;  // the last mark of the windows passed
    // Moves to the next window, when the line end and the two bytes after it
    // would still lie among the bytes that may be looked at.
    const auto nextWindow = [&] {
      passedMark = lastMarkIn(found.marks, passedMark);
      if (window + 2 * kScanWindow + 2 > limit + reach()) return false;
      window += kScanWindow;
      found = lineBytesOf<kMarks...>(bytes + window);
      return true;
    };
    while (at < until) {
      if (isMark<kMarks...>(bytes[at])) return stopAt(at);
      while (at >= window + kScanWindow) {
        if (!nextWindow()) return stopAt(at);
      }
      const std::size_t lineWindow = window;
      const std::size_t skip = at - window;
      const std::uint64_t tabs = found.tabs >> skip << skip;
      std::uint64_t ahead = found.stops >> skip << skip;
      while (ahead == 0) {
        if (!nextWindow()) return stopAt(at);
        ahead = found.stops;
      }
      const std::size_t end = window + static_cast<std::size_t>(std::countr_zero(ahead));
      if (!isLineEnd(bytes[end])) return stopAt(at);
      const std::size_t lastMark =
          lastMarkIn(found.marks & ((ahead & (~ahead + 1)) - 1), passedMark);
      const std::size_t plain =
          std::min(lineWindow + static_cast<std::size_t>(std::countr_zero(tabs)), end) - at;
      const std::size_t earliest =
          plain < length_ ? at + plain + (length_ - plain + kTabStop - 1) / kTabStop : at + length_;
      if (lastMark >= earliest &&
          !marksStartNoLaterRecord<kMarks...>(bytes, at, lineWindow, end, lastMark)) {
        heldLine_ = at;
        return stopAt(at);
      }
      at = end + lineEndLength(bytes, end);
      ++passed.lines;
    }
    if (until == limit) return stopAt(at);
    while (at >= window + kScanWindow) window += kScanWindow;
  }
}

template <char... kMarks, class Visit, class PassLines>
void LineDecoder::forEachOrdinaryLine(const char* bytes, std::size_t& position, std::size_t limit,
                                      Visit&& visit, PassLines&& passLines) {
#if defined(TORVA_AVX2_SEARCH)
  if (avx2_) {
    readOrdinaryLinesAvx2<kMarks...>(bytes, position, limit, visit, passLines);
    return;
  }
#endif
  readOrdinaryLines<false, kMarks...>(bytes, position, limit, visit, passLines);
}

#if defined(TORVA_AVX2_SEARCH)
template <char... kMarks, class Visit, class PassLines>
void LineDecoder::readOrdinaryLinesAvx2(const char* bytes, std::size_t& position, std::size_t limit,
                                        Visit&& visit, PassLines&& passLines) {
  readOrdinaryLines<true, kMarks...>(bytes, position, limit, visit, passLines);
}
#endif

template <bool kAvx2, char... kMarks, class Visit, class PassLines>
inline void LineDecoder::readOrdinaryLines(const char* bytes, std::size_t& position,
                                           std::size_t limit, Visit&& visit,
                                           PassLines&& passLines) {
  constexpr bool kMarkedOnly = sizeof...(kMarks) > 0;
  const auto controlBitsOf = [](const char* from) {
#if defined(TORVA_AVX2_SEARCH)
    if constexpr (kAvx2) return controlBitsAvx2(from);
#endif
    return torva::controlBitsOf(from);
  };
  std::size_t base = searchValid_ ? searchBase_ : position;
  std::uint64_t bits = searchValid_ ? bits_ : controlBitsOf(bytes + position);
  // The offset from `from` of the next byte below ESC, or one past `most`
  // when there is none within `most` bytes. `bits` marks those bytes among
  // the 64 from `base`, and none lies between `from` and `base`.
  const auto nextControl = [&](std::size_t from, std::size_t most) -> std::size_t {
    if (from >= base + kScanWindow) {
      base = from;
      bits = controlBitsOf(bytes + base);
    }
    const std::size_t skip = from > base ? from - base : 0;
    std::uint64_t ahead = bits >> skip << skip;
    // The windows after the first lie wholly past `from`.
    while (ahead == 0) {
      base += kScanWindow;
      bits = controlBitsOf(bytes + base);
      ahead = bits;
      if (ahead == 0 && base > from + most) return base - from;
    }
    return base + static_cast<std::size_t>(std::countr_zero(ahead)) - from;
  };
  const auto lineEnd = [&](std::size_t end) { return lineEndLength(bytes, end); };
  // What a record that filled up right before `end` takes of a line end
  // there: a CR (with its LF) or an LF alone; 0 when the line goes on.
  const auto endAfterFull = [&](std::size_t end) -> std::size_t {
    if (bytes[end] == '\r') return bytes[end + 1] == '\n' ? 2 : 1;
    return bytes[end] == '\n' && bytes[end + 1] != '\r' ? 1 : 0;
  };

  std::size_t at = position;
  plain_ = 0;
  bool goOn = true;
  // A line of plain bytes longer than a record, that cannot count, is
  // passed over whole where none of its records but the first starts with a
  // mark: its records are each a record's length, and only their first
  // bytes need be looked at.
  const auto passOverLongPlain = [&] {
    std::size_t from = at + length_;
    std::size_t window = base;
    std::uint64_t controls = bits;
    if (from >= window + kScanWindow) {
      window = from;
      controls = controlBitsOf(bytes + from);
    }
    const std::size_t skip = from > window ? from - window : 0;
    std::uint64_t ahead = controls >> skip << skip;
    while (ahead == 0) {
      window += kScanWindow;
      if (window + kScanWindow + 2 > limit + reach()) return false;
      controls = controlBitsOf(bytes + window);
      ahead = controls;
    }
    const std::size_t end = window + static_cast<std::size_t>(std::countr_zero(ahead));
    if (!isLineEnd(bytes[end])) return false;
    for (; from < end; from += length_) {
      if (isMark<kMarks...>(bytes[from])) return false;
    }
    base = window;
    bits = controls;
    at = end + lineEnd(end);
    goOn = visit(std::string_view(), false);
    return true;
  };
  // Lines that cannot count, from one with tabs or longer than a record on,
  // are passed over whole while none of their records but the first starts
  // with a mark, each as one empty record.
  const auto passOverUnmarked = [&] {
    if constexpr (kMarkedOnly) {
#if defined(TORVA_AVX2_SEARCH)
      const UnmarkedLines passed =
          kAvx2 ? passOverUnmarkedLinesAvx2<kMarks...>(bytes, at, limit, base)
                : passOverUnmarkedLines<kMarks...>(bytes, at, limit, base);
#else
      const UnmarkedLines passed = passOverUnmarkedLines<kMarks...>(bytes, at, limit, base);
#endif
      if (passed.lines == 0 && passed.records == 0) return false;
      at = passed.at;
      if (passed.lines != 0) passLines(passed.lines);
      for (std::size_t k = 0; k < passed.records; ++k) goOn = visit(std::string_view(), true);
      base = passed.searchBase;
      bits = controlBitsOf(bytes + base);
      return true;
    } else {
      return false;
    }
  };
  while (goOn && at < limit) {
    const std::size_t control = nextControl(at, length_);
    const char* line = bytes + at;
    if (control >= length_) {
      if (kMarkedOnly && !isMark<kMarks...>(line[0]) &&
          (passOverLongPlain() || passOverUnmarked())) {
        continue;
      }
      // A full record of plain bytes, owning a line end right after it.
      const std::size_t end = endAfterFull(at + length_);
      at += length_ + end;
      goOn = visit(std::string_view(line, length_), end == 0);
      continue;
    }
    const char c = line[control];
    std::size_t end = 0;
    if (c == '\r') {
      end = line[control + 1] == '\n' ? 2 : 1;
    } else if (c == '\n') {
      end = lineEnd(at + control);
    } else if (c != '\t') {
      plain_ = control;
      break;
    }
    if (end != 0) {
      at += control + end;
      goOn = visit(std::string_view(line, control), false);
      continue;
    }
    // A line with tabs is built in the scratch record, run by run, the runs
    // found by the same search; a control byte other than a tab or a line
    // end leaves the whole line to the rules. A record that cannot count
    // is only measured, ending where the built one would.
    const bool keep = !kMarkedOnly || isMark<kMarks...>(line[0]);
    if (!keep && passOverUnmarked()) continue;
    const std::size_t lineBase = base;
    const std::uint64_t lineBits = bits;
    std::size_t stored = 0;
    std::size_t from = at;
    std::size_t run = control;
    bool goesOn = false;
    bool built = false;
    for (;;) {
      // Sixteen bytes at a time: the scratch record has room past its
      // length, and the search's reach covers the bytes read past the run.
      if (keep) {
        for (std::size_t k = 0; k < run; k += kScratchSlack) {
          std::memcpy(scratch_ + stored + k, bytes + from + k, kScratchSlack);
        }
      }
      stored += run;
      from += run;
      const char next = bytes[from];
      if (stored == length_) {
        const std::size_t taken = endAfterFull(from);
        from += taken;
        goesOn = taken == 0;
        built = true;
        break;
      }
      if (isLineEnd(next)) {
        from += lineEnd(from);
        built = true;
        break;
      }
      if (next != '\t') break;
      ++from;
      const std::size_t stop = tabStopAfter(stored);
      if (keep) std::memcpy(scratch_ + stored, "        ", 8);
      stored = stop;
      if (stored == length_) {
        // A tab that fills the record completes it; the byte after the tab
        // starts the next record, even when it is a line end.
        goesOn = true;
        built = true;
        break;
      }
      run = std::min(nextControl(from, length_ - stored), length_ - stored);
    }
    if (!built) {
      // The search stands where it stood at the line's start.
      base = lineBase;
      bits = lineBits;
      plain_ = control;
      break;
    }
    at = from;
    goOn = visit(std::string_view(scratch_, keep ? stored : 0), goesOn);
  }
  position = at;
  searchBase_ = base;
  bits_ = bits;
  searchValid_ = true;
}

}  // namespace torva
