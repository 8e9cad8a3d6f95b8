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

// The marks of a record that may count, for a visit of marked records only.
inline bool startsMarked(char first) { return first == ':' || first == '!'; }

// The line's end comes from the searches for control bytes and tabs, which
// also find its marks; where its records start is followed from tab to tab
// only when a mark lies where a record after the first might start, and only
// up to the last such mark.
inline std::optional<LineDecoder::LineEndFound> LineDecoder::endOfUnmarkedLine(
    const char* bytes, std::size_t at, std::size_t from, std::size_t limit, std::size_t base,
    std::uint64_t bits) const {
  // No byte fills more columns than a tab stop, so the second record starts
  // no sooner than this.
  const std::size_t earliest =
      from - at < length_ ? from + (length_ - (from - at) + kTabStop - 1) / kTabStop : from;
  if (from < base || from >= base + kScanWindow) {
    base = from;
    bits = controlBitsOf(bytes + from);
  }
  const std::size_t firstWindow = base;
  const std::size_t skip = from - base;
  const auto tabsIn = [&](std::size_t window) {
    const std::uint64_t tabs = matchBitsOf<'\t'>(bytes + window);
    return window == firstWindow ? tabs >> skip << skip : tabs;
  };
  // The marks at or after `earliest` in the window, and before `end`.
  const auto marksIn = [&](std::size_t window, std::size_t end) {
    std::uint64_t marks = matchBitsOf<':', '!'>(bytes + window);
    if (earliest > window) {
      const std::size_t below = earliest - window;
      marks = below >= kScanWindow ? 0 : marks >> below << below;
    }
    if (end - window < kScanWindow) marks &= (std::uint64_t{1} << (end - window)) - 1;
    return marks;
  };
  std::size_t window = firstWindow;
  std::uint64_t controls = bits;
  std::uint64_t stops = (controls >> skip << skip) & ~tabsIn(window);
  std::size_t lastMark = 0;  // none: no mark can lie as early as 0
  while (stops == 0) {
    if (const std::uint64_t marks = marksIn(window, window + kScanWindow); marks != 0) {
      lastMark = window + kScanWindow - 1 - static_cast<std::size_t>(std::countl_zero(marks));
    }
    window += kScanWindow;
    // The line end and the two bytes after it lie among the bytes that
    // may be looked at.
    if (window + kScanWindow + 2 > limit + reach()) return std::nullopt;
    controls = controlBitsOf(bytes + window);
    stops = controls & ~tabsIn(window);
  }
  const std::size_t end = window + static_cast<std::size_t>(std::countr_zero(stops));
  if (bytes[end] != '\r' && bytes[end] != '\n') return std::nullopt;
  const LineEndFound found{end, window, controls};
  if (const std::uint64_t marks = marksIn(window, end); marks != 0) {
    lastMark = window + kScanWindow - 1 - static_cast<std::size_t>(std::countl_zero(marks));
  }
  if (lastMark == 0) return found;

  // Up to the last mark, the records are followed as they would be built;
  // the bytes before `from` are plain.
  window = firstWindow;
  std::uint64_t tabsAhead = tabsIn(window);
  std::size_t stored = 0;
  std::size_t runStart = at;
  for (;;) {
    while (tabsAhead == 0 && window + kScanWindow <= end) {
      window += kScanWindow;
      tabsAhead = tabsIn(window);
    }
    const std::size_t next =
        tabsAhead == 0
            ? end
            : std::min(end, window + static_cast<std::size_t>(std::countr_zero(tabsAhead)));
    tabsAhead &= tabsAhead - 1;
    // The plain bytes before `next`, which may fill records.
    for (std::size_t room = length_ - stored; runStart + room <= next; room = length_, stored = 0) {
      runStart += room;
      if (runStart > lastMark) return found;
      if (runStart < next && startsMarked(bytes[runStart])) return std::nullopt;
    }
    // Every record from here on starts past the tab at `next`.
    if (next == end || next >= lastMark) return found;
    stored = std::min((stored + next - runStart) / kTabStop * kTabStop + kTabStop, length_);
    runStart = next + 1;
    if (stored == length_) {
      stored = 0;
      if (runStart > lastMark) return found;
      if (startsMarked(bytes[runStart])) return std::nullopt;
    }
  }
}

template <bool kMarkedOnly, class Visit>
void LineDecoder::forEachOrdinaryLine(const char* bytes, std::size_t& position, std::size_t limit,
                                      Visit&& visit) {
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
    for (;;) {
      const std::size_t skip = from > base ? from - base : 0;
      const std::uint64_t ahead = bits >> skip << skip;
      if (ahead != 0) return base + static_cast<std::size_t>(std::countr_zero(ahead)) - from;
      base += kScanWindow;
      bits = controlBitsOf(bytes + base);
      if (base > from + most) return base - from;
    }
  };
  // The bytes of the line end at `end` (a CR or an LF there): a CR with the
  // LF after it, an LF alone, or an LF, the CR after it and the LF after
  // that.
  const auto lineEnd = [&](std::size_t end) -> std::size_t {
    if (bytes[end] == '\r') return bytes[end + 1] == '\n' ? 2 : 1;
    if (bytes[end + 1] != '\r') return 1;
    return bytes[end + 2] == '\n' ? 3 : 2;
  };
  // What a record that filled up right before `end` takes of a line end
  // there: a CR (with its LF) or an LF alone; 0 when the line goes on.
  const auto endAfterFull = [&](std::size_t end) -> std::size_t {
    if (bytes[end] == '\r') return bytes[end + 1] == '\n' ? 2 : 1;
    return bytes[end] == '\n' && bytes[end + 1] != '\r' ? 1 : 0;
  };

  std::size_t at = position;
  plain_ = 0;
  bool goOn = true;
  // A line that cannot count, with tabs or longer than a record, is passed
  // over whole where none of its records but the first starts with a mark.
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
    if (bytes[end] != '\r' && bytes[end] != '\n') return false;
    for (; from < end; from += length_) {
      if (startsMarked(bytes[from])) return false;
    }
    base = window;
    bits = controls;
    at = end + lineEnd(end);
    goOn = visit(std::string_view(), false);
    return true;
  };
  const auto passOverUnmarked = [&](std::size_t from) {
    const auto found = endOfUnmarkedLine(bytes, at, from, limit, base, bits);
    if (!found) return false;
    base = found->searchBase;
    bits = found->searchBits;
    at = found->at + lineEnd(found->at);
    goOn = visit(std::string_view(), false);
    return true;
  };
  while (goOn && at < limit) {
    const std::size_t control = nextControl(at, length_);
    const char* line = bytes + at;
    if (control >= length_) {
      if (kMarkedOnly && !startsMarked(line[0]) &&
          (passOverLongPlain() || passOverUnmarked(at + length_))) {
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
    const bool keep = !kMarkedOnly || startsMarked(line[0]);
    if (!keep && passOverUnmarked(at + control)) continue;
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
      if (next == '\r' || next == '\n') {
        from += lineEnd(from);
        built = true;
        break;
      }
      if (next != '\t') break;
      ++from;
      const std::size_t stop = std::min((stored / kTabStop + 1) * kTabStop, length_);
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
