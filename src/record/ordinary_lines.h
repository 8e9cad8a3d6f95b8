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

// Its control bytes up to its line end are taken from the search's bits,
// and where its records start is followed from tab to tab, as they would be
// built.
inline std::optional<LineDecoder::LineEndFound> LineDecoder::endOfUnmarkedLine(
    const char* bytes, std::size_t at, std::size_t limit, std::size_t base,
    std::uint64_t bits) const {
  std::size_t windowBase = base;
  std::uint64_t windowBits = bits;
  if (at >= windowBase + kScanWindow) {
    windowBase = at;
    windowBits = controlBitsOf(bytes + at);
  }
  std::uint64_t after =
      at > windowBase ? windowBits >> (at - windowBase) << (at - windowBase) : windowBits;
  std::size_t stored = 0;
  std::size_t runStart = at;
  for (;;) {
    while (after == 0) {
      windowBase += kScanWindow;
      // The line end and the two bytes after it lie among the bytes that
      // may be looked at.
      if (windowBase + kScanWindow + 2 > limit + reach()) return std::nullopt;
      windowBits = controlBitsOf(bytes + windowBase);
      after = windowBits;
    }
    const std::size_t found = windowBase + static_cast<std::size_t>(std::countr_zero(after));
    after &= after - 1;
    // The plain bytes before `found`, which may fill records.
    for (std::size_t room = length_ - stored; runStart + room <= found;
         room = length_, stored = 0) {
      runStart += room;
      if (runStart < found && startsMarked(bytes[runStart])) {
        return std::nullopt;
      }
    }
    stored += found - runStart;
    if (bytes[found] != '\t') {
      if (bytes[found] != '\r' && bytes[found] != '\n') return std::nullopt;
      return LineEndFound{found, windowBase, windowBits};
    }
    stored = std::min((stored / 8 + 1) * 8, length_);
    runStart = found + 1;
    if (stored == length_) {
      stored = 0;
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
  const auto passOverUnmarked = [&] {
    const auto found = endOfUnmarkedLine(bytes, at, limit, base, bits);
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
      if (kMarkedOnly && !startsMarked(line[0]) && passOverUnmarked()) continue;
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
      if (next == '\r' || next == '\n') {
        from += lineEnd(from);
        built = true;
        break;
      }
      if (next != '\t') break;
      ++from;
      const std::size_t stop = std::min((stored / 8 + 1) * 8, length_);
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
